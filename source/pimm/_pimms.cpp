// The memory manager: its heaps and its registries.
#include "pimm/tPIMMmemoryManager.h"

#include "log/moduleLog.h"
#include "pimm/heapFactory.h"
#include "pimm/osMemory.h"
#include "pimm/tPIMMblockHeaderStackBase.h"

namespace {

constexpr u32 kHeapSize = 100'000;
constexpr u32 kPageLockedHeapSize = 10'000;
constexpr u32 kRecordHeapSize = 1000;

tPIMMheap* createLocalHeap(u32 size, tMemAllocationFlags flags, tStatus& status)
{
   return ___tMemHeapFactory::createLocalHeap(size, flags, status, true);
}

void destroyHeap(tPIMMheap*& heap) { ___tMemHeapFactory::destroy(std::exchange(heap, nullptr), nullptr); }

} // namespace

tPIMMmemoryManager* tPIMMmemoryManager::_sTheFixedSharedMemoryManager = nullptr;
tInPlaceMutex* tPIMMmemoryManager::_sSharedMemoryManagerMutex = nullptr;
u32 tPIMMmemoryManager::_sLeakedHeap = 0;
u32 tPIMMmemoryManager::_sLeakedUserBlock = 0;
u32 tPIMMmemoryManager::_sLeakedBlock = 0;
u32 tPIMMmemoryManager::_sPageSize = 0;
iSync* tPIMMmemoryManager::_sPIMMKernelInitMutex = nullptr;
tSSVector<u32>* tPIMMmemoryManager::_sProcessesAttached = nullptr;

void tPIMMmemoryManager::initializeMemoryManager(tPIMMmemoryManager& manager, tMemAllocationFlags flags,
                                                 tStatus& status)
{
   _osInitializePageSize();
   if (char const* failure = manager._createHeaps(flags, status)) {
      destroyMemoryManager(manager);
      ZOR_LOG_FAILURE("initializeMemoryManager: %s. status=%d\n", failure, status.code());
   }
}

/// Answers what went wrong, or null.
char const* tPIMMmemoryManager::_createHeaps(tMemAllocationFlags flags, tStatus& status)
{
   _internalHeap = createLocalHeap(kHeapSize, flags, status);
   if (status.failed()) return "Failure creating internal heap";

   initPlatformDependentMM(*this, flags, status);
   if (status.failed()) return "initPlatformDependentMM failed";

   _publicHeap = createLocalHeap(kHeapSize, flags, status);
   if (status.failed()) return "Failure creating public heap";

   _fixedSizeHeap = ___tMemHeapFactory::createFixedSizeHeap(kHeapSize, kSlotSize, flags, status, true);
   if (status.failed()) return "Failure creating fixed size heap";

   _pageLockedHeap = createLocalHeap(kPageLockedHeapSize, flags | kMemNonPaged, status);
   return status.failed() ? "Failure creating page locked heap" : nullptr;
}

void tPIMMmemoryManager::initPlatformDependentMM(tPIMMmemoryManager& manager, tMemAllocationFlags flags,
                                                 tStatus& status)
{
   manager._pageLocks._recordHeap = createLocalHeap(kRecordHeapSize, flags, status);
   manager._userMappings._recordHeap = createLocalHeap(kRecordHeapSize, flags, status);
   if (status.succeeded()) status.set(manager._sharedMemory._createNameTable());
}

void tPIMMmemoryManager::destroyPlatformDependentMM(tPIMMmemoryManager& manager)
{
   manager._userMappings._unmapAllUserMappings(kAddressKernel, 0);
   destroyHeap(manager._userMappings._recordHeap);
   manager._pageLocks._releasePageLocks(kAddressKernel, 0);
   destroyHeap(manager._pageLocks._recordHeap);
}

void tPIMMmemoryManager::destroyMemoryManager(tPIMMmemoryManager& manager)
{
   manager._destroyLeftovers();
   manager._sharedMemory._closeAllSharedMemory(kAddressKernel, 0);
   manager._sharedMemory._destroyNameTable();

   destroyHeap(manager._pageLockedHeap);
   destroyHeap(manager._fixedSizeHeap);
   destroyHeap(manager._publicHeap);
   destroyPlatformDependentMM(manager);

   // Last, since the records of all the above lie on it.
   destroyHeap(manager._internalHeap);
}

void tPIMMmemoryManager::_destroyLeftovers()
{
   for (tHeapNode& node : _factoryHeaps) {
      ++_sLeakedHeap;
      ___tMemHeapFactory::destroy(&node.heap, nullptr);
      deleteListedRecord(node);
   }
   for (tPIMMsingleBlockHeap& heap : _singleBlockHeaps) {
      ++_sLeakedHeap;
      heap.unlink();
      ___tMemHeapFactory::destroy(&heap, nullptr);
   }
   for (tPIMMuserBlockNode& node : _userBlocks) {
      ++_sLeakedUserBlock;
      _removeUserBlock(node.block);
   }
}

tPIMMblock* tPIMMmemoryManager::_allocateSingleBlock(u32 size, tMemAllocationFlags flags, u32 alignment,
                                                     tStatus& status)
{
   tMemBlockReferenceBase block;
   if (auto* heap = ___tMemHeapFactory::createSingleBlockHeap(size, flags, alignment, &block, status)) {
      _addSingleBlockHeap(*heap);
   }
   return block._getBlock();
}

i32 tPIMMmemoryManager::_addHeap(iMemHeap& heap)
{
   tMemoryManagerLock held;
   auto* const node = newManagerRecord<tHeapNode>(heap);
   if (!node) return kStatusMemoryFull;

   _factoryHeaps.append(*node);
   return kStatusSuccess;
}

bool tPIMMmemoryManager::_removeHeap(iMemHeap& heap)
{
   tMemoryManagerLock held;
   tHeapNode* const node = _factoryHeaps.find([&](tHeapNode const& candidate) { return &candidate.heap == &heap; });
   if (!node) return false;

   deleteListedRecord(*node);
   return true;
}

void tPIMMmemoryManager::_addSingleBlockHeap(tPIMMsingleBlockHeap& heap)
{
   tMemoryManagerLock held;
   _singleBlockHeaps.append(heap);
}

bool tPIMMmemoryManager::_removeSingleBlockHeap(tPIMMsingleBlockHeap& heap)
{
   tMemoryManagerLock held;
   bool const wasRegistered = heap.isLinked();
   heap.unlink();
   return wasRegistered;
}

i32 tPIMMmemoryManager::_addUserBlock(tPIMMblock& block, tPIMMuserBlockNode::tMode mode, tMemAddressOrigin origin)
{
   tMemoryManagerLock held;
   block.registration = newManagerRecord<tPIMMuserBlockNode>(block, mode, origin);
   if (!block.registration) return kStatusNotPossible;

   _userBlocks.append(*block.registration);
   return kStatusSuccess;
}

void tPIMMmemoryManager::_removeUserBlock(tPIMMblock& block)
{
   tMemoryManagerLock held;
   deleteListedRecord(*block.registration);
   tPIMMblockHeaderStackBase::_freeBlockHeader(block);
}

void nQVZOR170::setHeapCheckInterval(u32, i32& status) { status = mergeStatus(status, kStatusNotSupported); }

u32 nQVZOR170::getHeapCheckInterval(i32& status)
{
   status = mergeStatus(status, kStatusNotSupported);
   return 0;
}
