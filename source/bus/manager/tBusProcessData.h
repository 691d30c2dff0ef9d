#pragma once

#include <qvzor/core/tBusManager.h>
#include <qvzor/handleTable.h>

/// What one process holds on one bus object. It is used under the bus manager's lock, and taken out of its soup before
/// it is deleted, which gives everything back.
class tBusManager::tBusProcessData final : public tBusUnregisteredBaseClass {
public:
   tBusProcessData(iBus* bus, i32* status);
   ~tBusProcessData() override;

   /// Newest first.
   void relinquishWindows();

   iBus* const bus;
   u32 referenceCount = 0;
   tHandleTable<u64*> windows;
};
