#pragma once

#include "sync/tOpenSync.h"

#include <qvzor/core/tInterruptGroup.h>

/// A PCI interrupt line. Atomic operations run with interrupts and task switching off, and each second resolver has a
/// thread of its own.
class tInterruptGroupVxWorks final : public tInterruptGroup {
public:
   /// Null when the group or its lock cannot be made.
   static tInterruptGroup* create(u32 line);

   void* _createSecondaryInterruptCookie(i32* status) override;
   void _destroySecondaryInterruptCookie(void*& cookie) override;
   void _postSecondaryInterrupt(tISRData* entry) override;
   bool _isSecondaryThread(tISRData const* entry) const override;
   i32 _installHardwareHandler() override;
   i32 _removeHardwareHandler() override;
   i32 _runAtomicOperation(iBusAtomicOperation& operation) override;

private:
   explicit tInterruptGroupVxWorks(u32 line);

   static void _vxworksDispatchHardwareInterrupt(std::uintptr_t group);

   u32 const _line;
   tOpenSync _interruptLock;
};
