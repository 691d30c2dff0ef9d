#include "pimm/pimmsingle.h"

#include "log/moduleLog.h"
#include "pimm/osMemory.h"
#include "pimm/tPIMMblockHeaderStackBase.h"
#include "pimm/tPIMMmemoryManager.h"

namespace {

using tHeaders = tPIMMblockHeaderStackBase;
using tManager = tPIMMmemoryManager;

/// Makes one of the objects that have to exist before any heap does.
template <typename T>
i32 createInOSMemory(T*& object, tMemAllocationFlags flags)
{
   void* memory = nullptr;
   void* pageLockedMemory = nullptr;
   i32 const status = _osAllocateMemory(sizeof(T), flags, memory, pageLockedMemory);
   if (status >= 0) object = ::new (memory) T;
   return status;
}

template <typename T>
i32 destroyInOSMemory(T*& object, tMemAllocationFlags flags)
{
   std::destroy_at(object);
   return _osFreeMemory(sizeof(T), flags, std::exchange(object, nullptr), nullptr);
}

i32 createMutex(tInPlaceMutex*& mutex, char const* name)
{
   i32 const status = createInOSMemory(mutex, kMemDefault);
   return status < 0 ? status : mutex->open(name);
}

void destroyMutex(tInPlaceMutex*& mutex)
{
   if (!mutex) return;

   mutex->close();
   destroyInOSMemory(mutex, kMemDefault);
}

/// Answers what went wrong, or null.
char const* start(tStatus& status)
{
   status.set(createMutex(tHeaders::_sMutex, "pimmBlockHeaderStackMutex"));
   if (status.failed()) return "Memory full";

   status.set(createMutex(tManager::_sSharedMemoryManagerMutex, "pimmSharedMemoryManagerMutex"));
   if (status.failed()) return "Memory full";

   status.set(tHeaders::_addBlockHeaderStack(tHeaders::kFullCapacity));
   if (status.failed()) return "Failure creating block header stack";

   status.set(createInOSMemory(tManager::_sTheFixedSharedMemoryManager, kMemFixedManager));
   if (status.failed()) return "Memory full";

   tManager::initializeMemoryManager(theMemoryManager(), kMemFixedManager, status);
   tManager::_sPIMMKernelInitMutex = syncOpen({.species = iSync::kMutex}, status);
   tManager::_sProcessesAttached = new (kMemNonPaged, status) tSSVector<u32>;
   if (status.succeeded() && tManager::_sProcessesAttached->failed()) status.set(kStatusMemoryFull);
   return status.failed() ? "Memory manager init failed" : nullptr;
}

/// Undoes as much of `start` as was done.
i32 stop()
{
   delete std::exchange(tManager::_sProcessesAttached, nullptr);
   syncClose(std::exchange(tManager::_sPIMMKernelInitMutex, nullptr));

   i32 status = kStatusNotPossible;
   if (tManager::_sTheFixedSharedMemoryManager) {
      tManager::destroyMemoryManager(theMemoryManager());
      status = destroyInOSMemory(tManager::_sTheFixedSharedMemoryManager, kMemFixedManager);
   }

   tManager::_sLeakedBlock += tHeaders::_removeAllBlockHeaderStacks();
   destroyMutex(tManager::_sSharedMemoryManagerMutex);
   destroyMutex(tHeaders::_sMutex);
   return status;
}

} // namespace

i32 pimmLoad(void*)
{
   tStatus status;
   if (char const* failure = start(status)) {
      stop();
      ZOR_LOG_FAILURE("pimmLoad: %s. status=%d\n", failure, status.code());
   }
   return status.code();
}

i32 pimmUnload(void*) { return stop(); }

i32 pimmLoadAnotherProcess(void*) { return kStatusSuccess; }
i32 pimmUnloadAnotherProcess(void*) { return kStatusSuccess; }
