#pragma once

#include "pimm/tPIMMpageLocks.h"
#include "pimm/tPIMMsharedMemory.h"
#include "pimm/tPIMMsingleBlockHeap.h"
#include "pimm/tPIMMuserMappings.h"
#include "sync/tInPlaceMutex.h"

class iSGL;
class tSGL8237;

/// The registration of a block of external memory.
struct tPIMMuserBlockNode : tListLink {
   enum tMode : u32 { kShared = 1, kNonShared = 2 };

   tPIMMuserBlockNode(tPIMMblock& header, tMode blockMode, tMemAddressOrigin addressOrigin)
      : block{header}, mode{blockMode}, origin{addressOrigin}
   {}

   tPIMMblock& block;
   tMode mode;
   tMemAddressOrigin origin;
};

/// Owns the heaps that serve requests which name none, and knows of everything that clients have to give back.
/// Operations with an `i32` result return a status.
class tPIMMmemoryManager {
public:
   /// A failure is logged and leaves nothing behind.
   static void initializeMemoryManager(tPIMMmemoryManager& manager, tMemAllocationFlags flags, tStatus& status);

   /// Also destroys what clients have left, and counts it.
   static void destroyMemoryManager(tPIMMmemoryManager& manager);

   /// A block from the heap that suits the request, or null. Size and alignment are as for `tPIMMheap::_allocate`.
   tPIMMblock* _allocate(u32 size, tMemAllocationFlags flags, u32 alignment, tStatus& status)
   {
      if (flags & kMemNeedsHeap) return status.set(kStatusNotPossible, nullptr);
      if (size > kLargestPooledSize || (flags & (kMemOwnHeap | kMemContiguous))) {
         return _allocateSingleBlock(size, flags, alignment, status);
      }

      bool const fitsSlot = size <= kSlotSize && alignment == kBlockUnit;
      tPIMMheap* const heap = flags & kMemNonPaged ? _pageLockedHeap : fitsSlot ? _fixedSizeHeap : _publicHeap;
      return heap->_allocate(size, alignment);
   }

   /// The removals answer whether the heap was registered.
   i32 _addHeap(iMemHeap& heap);
   bool _removeHeap(iMemHeap& heap);
   void _addSingleBlockHeap(tPIMMsingleBlockHeap& heap);
   bool _removeSingleBlockHeap(tPIMMsingleBlockHeap& heap);

   i32 _addUserBlock(tPIMMblock& block, tPIMMuserBlockNode::tMode mode, tMemAddressOrigin origin);

   /// Also returns the block's header.
   void _removeUserBlock(tPIMMblock& block);

   /// Appends the block to a DMA list. kStatusInvalidObject, with the list as it was, unless the block is page-locked;
   /// when memory runs out the list is emptied.
   static i32 getScatterGatherList(tMemBlockReferenceBase const& block, iSGL* list);

   /// kStatusNotSupported on this target.
   static i32 getScatterGatherList(tMemBlockReferenceBase const& block, tSGL8237* list);

   iMemHeap* _getInternalHeap() const { return _internalHeap; }

   tPIMMpageLocks _pageLocks;
   tPIMMuserMappings _userMappings;
   tPIMMsharedMemory _sharedMemory;

   /// The one manager; null while the module is not loaded.
   static tPIMMmemoryManager* _sTheFixedSharedMemoryManager;

   /// Guards the manager, its records and every heap.
   static tInPlaceMutex* _sSharedMemoryManagerMutex;

   /// What clients never gave back: heaps, external blocks, and blocks of any heap. They add up over loads.
   static u32 _sLeakedHeap;
   static u32 _sLeakedUserBlock;
   static u32 _sLeakedBlock;

   static u32 _sPageSize;

   /// Kept for targets with more than one process. This one only makes and frees them.
   static iSync* _sPIMMKernelInitMutex;
   static tSSVector<u32>* _sProcessesAttached;

private:
   struct tHeapNode : tListLink {
      explicit tHeapNode(iMemHeap& registered) : heap{registered} {}

      iMemHeap& heap;
   };

   static constexpr u32 kSlotSize = 64;
   static constexpr u32 kLargestPooledSize = 63'999;

   static void initPlatformDependentMM(tPIMMmemoryManager& manager, tMemAllocationFlags flags, tStatus& status);
   static void destroyPlatformDependentMM(tPIMMmemoryManager& manager);

   char const* _createHeaps(tMemAllocationFlags flags, tStatus& status);
   void _destroyLeftovers();
   tPIMMblock* _allocateSingleBlock(u32 size, tMemAllocationFlags flags, u32 alignment, tStatus& status);

   tPIMMheap* _publicHeap = nullptr;
   tPIMMheap* _fixedSizeHeap = nullptr;
   tPIMMheap* _pageLockedHeap = nullptr;
   tPIMMheap* _internalHeap = nullptr;

   tList<tHeapNode> _factoryHeaps;
   tList<tPIMMsingleBlockHeap> _singleBlockHeaps;
   tList<tPIMMuserBlockNode> _userBlocks;
};

inline tPIMMmemoryManager& theMemoryManager() { return *tPIMMmemoryManager::_sTheFixedSharedMemoryManager; }

/// Holds the memory manager's mutex, which is re-entrant, until the end of the scope.
class tMemoryManagerLock : tScopedLock<tInPlaceMutex> {
public:
   tMemoryManagerLock() : tScopedLock{*tPIMMmemoryManager::_sSharedMemoryManagerMutex} {}
};

/// An object on the manager's internal heap, or null. `delete` frees it.
template <typename T, typename... tArguments>
T* newManagerRecord(tArguments&&... arguments)
{
   return new (theMemoryManager()._getInternalHeap(), kMemNonPaged) T(std::forward<tArguments>(arguments)...);
}

/// Frees an element of one of the manager's lists.
template <typename T>
void deleteListedRecord(T& record)
{
   record.unlink();
   delete &record;
}
