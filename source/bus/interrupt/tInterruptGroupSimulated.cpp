#include "bus/interrupt/tInterruptGroupSimulated.h"

tInterruptGroupSimulated::tInterruptGroupSimulated()
   : _mutex{{.species = iSync::kMutex, .flags = kSyncRecursive}, nullptr}
{}

tInterruptGroup* tInterruptGroupSimulated::create()
{
   auto* const group = new (kUnfiled) tInterruptGroupSimulated;
   if (group && group->_mutex) return group;

   destroy(group);
   return nullptr;
}

/// As on a PCI line, an operation whose lock could not be had does not run.
i32 tInterruptGroupSimulated::_runAtomicOperation(iBusAtomicOperation& operation)
{
   tScopedLock held{_mutex};
   return held.isHeld() ? operation.operateAtomically() : kStatusOSError;
}
