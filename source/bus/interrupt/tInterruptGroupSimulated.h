#pragma once

#include "sync/tOpenSync.h"

#include <qvzor/core/tInterruptGroup.h>

/// A line without hardware. Its passes run when somebody calls for one, and second resolvers run inside them.
class tInterruptGroupSimulated final : public tInterruptGroup {
public:
   /// Null when the group or its mutex cannot be made.
   static tInterruptGroup* create();

   i32 _installHardwareHandler() override { return kStatusSuccess; }
   i32 _removeHardwareHandler() override { return kStatusSuccess; }
   i32 _runAtomicOperation(iBusAtomicOperation& operation) override;

private:
   tInterruptGroupSimulated();

   tOpenSync _mutex;
};
