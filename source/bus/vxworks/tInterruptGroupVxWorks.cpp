#include "bus/vxworks/tInterruptGroupVxWorks.h"

#include "bus/vxworks/tSecondaryInterruptThread.h"

#include <vx/pci.h>

tInterruptGroupVxWorks::tInterruptGroupVxWorks(u32 line)
   : _line{line}, _interruptLock{{.species = iSync::kIsrLock, .flags = kSyncInterruptSafe}, nullptr}
{}

tInterruptGroup* tInterruptGroupVxWorks::create(u32 line)
{
   auto* const group = new (kUnfiled) tInterruptGroupVxWorks{line};
   if (group && group->_interruptLock) return group;

   destroy(group);
   return nullptr;
}

i32 tInterruptGroupVxWorks::_installHardwareHandler()
{
   int const result =
      nVx::pciIntConnect(int(_line), _vxworksDispatchHardwareInterrupt, reinterpret_cast<std::uintptr_t>(this));
   return result == nVx::kOk ? kStatusSuccess : kStatusOSError;
}

i32 tInterruptGroupVxWorks::_removeHardwareHandler()
{
   nVx::pciIntDisconnect2(int(_line), _vxworksDispatchHardwareInterrupt, reinterpret_cast<std::uintptr_t>(this));
   return kStatusSuccess;
}

void tInterruptGroupVxWorks::_vxworksDispatchHardwareInterrupt(std::uintptr_t group)
{
   reinterpret_cast<tInterruptGroupVxWorks*>(group)->_serviceHardwareInterrupt(kServiceFromHandler);
}

i32 tInterruptGroupVxWorks::_runAtomicOperation(iBusAtomicOperation& operation)
{
   tStatus status;
   _interruptLock->acquire(kWaitForever, status);
   if (status.failed()) return status.code();

   _setLockState(true);
   i32 const result = operation.operateAtomically();
   _setLockState(false);
   _interruptLock->release();
   return result;
}

void* tInterruptGroupVxWorks::_createSecondaryInterruptCookie(i32* status)
{
   return tSecondaryInterruptThread::start(*this, status);
}

void tInterruptGroupVxWorks::_destroySecondaryInterruptCookie(void*& cookie)
{
   auto* const thread = static_cast<tSecondaryInterruptThread*>(cookie);
   if (!thread) return;
   if (thread->isCaller()) return thread->detach();

   thread->stop();
   delete thread;
   cookie = nullptr;
}

bool tInterruptGroupVxWorks::_isSecondaryThread(tISRData const* entry) const
{
   auto const* const thread = static_cast<tSecondaryInterruptThread const*>(_extractSecondaryInterruptCookie(entry));
   return thread && thread->isCaller();
}

/// An entry with a second resolver has a thread: its reservation fails without one.
void tInterruptGroupVxWorks::_postSecondaryInterrupt(tISRData* entry)
{
   static_cast<tSecondaryInterruptThread*>(_extractSecondaryInterruptCookie(entry))->post(entry);
}
