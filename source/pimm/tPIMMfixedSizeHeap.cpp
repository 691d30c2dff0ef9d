/*
 * Hands out slots of one size from a singly linked free list. The constructor cuts the region and
 * gives every slot a header; allocation and release then move slots off and onto the list. The
 * heap's `size` is the slot size while a slot is free and 0 otherwise, which is how the chain
 * finds a heap with room.
 */
#include "pimm/tPIMMfixedSizeHeap.h"

#include "pimm/heapFactory.h"
#include "pimm/tPIMMblockHeaderStackBase.h"
#include "pimm/tPIMMmemoryManager.h"

tPIMMfixedSizeHeap::tPIMMfixedSizeHeap(tPIMMregion const& region, u32 slotSize, bool growable, tStatus& status)
   : tPIMMheap{kFixedSize, region, region.size, growable, status}, _slotSize{std::max(slotSize, kBlockUnit)}
{
   if (slotSize < kBlockUnit) status.set(kWarningSizeRaised);
   if (kBlockUnit + roundedToUnit(_slotSize) > UINT32_MAX) status.set(kStatusBadSize);
   if (status.failed()) return;

   // A slot size of 20 takes 8 + 24 = 32 bytes, so 100 usable bytes give 3 slots and leave 4
   // unused.
   u32 const slotCount = _getUsableSize() / _slotLength();
   for (u32 i = 0; i < slotCount; ++i) {
      tPIMMblock* const slot = tPIMMblockHeaderStackBase::_allocateBlockHeader();
      if (!slot) {
         status.set(kStatusMemoryFull);
         return;
      }
      _insertIntoFreeList(*slot, _usableStart() + i * _slotLength());
   }
}

// Taking the last slot updates the largest free block, so a chained heap must have left its chain
// before this runs.
tPIMMfixedSizeHeap::~tPIMMfixedSizeHeap()
{
   while (_freeList) tPIMMblockHeaderStackBase::_freeBlockHeader(_removeFromFreeList());
}

tPIMMblock* tPIMMfixedSizeHeap::_allocate(u32 blockSize, u32 alignment)
{
   if (blockSize > _slotSize) return nullptr;

   tMemoryManagerLock held;
   auto* const heap = static_cast<tPIMMfixedSizeHeap*>(_findHeap(_slotSize));
   if (!heap) return nullptr;

   u32 const gap = heap->_freeList->gapFor(alignment);
   // The first test cannot wrap, since `blockSize` is at most the slot size. The second keeps the
   // front pad within its 16 bits.
   if (gap > _slotSize - blockSize || gap > tPIMMblock::kLargestFrontPad - kBlockUnit) return nullptr;

   return heap->_handOut(heap->_removeFromFreeList(), blockSize, gap);
}

i32 tPIMMfixedSizeHeap::_release(tPIMMblock& slot)
{
   tMemoryManagerLock held;
   // Must come before the slot is filed, which clears `pageLockedData`.
   _restoreMemoryState(slot);
   poisonMemory(slot.data, slot.size);
   _insertIntoFreeList(slot, slot.start());
   _countRelease();
   return kStatusSuccess;
}

inline void tPIMMfixedSizeHeap::_insertIntoFreeList(tPIMMblock& slot, u8* start)
{
   slot._initializeBlock(tPIMMblock::kSlot, *this, start, _slotLength());
   if (!_freeList) [[unlikely]]
      _updateLargestFreeBlock(_slotSize);
   // `nextFree` shares storage with `heap`, so the owner is overwritten here and restored when the
   // slot leaves the list.
   slot.nextFree = std::exchange(_freeList, &slot);
}

inline tPIMMblock& tPIMMfixedSizeHeap::_removeFromFreeList()
{
   tPIMMblock& slot = *std::exchange(_freeList, _freeList->nextFree);
   if (!_freeList) [[unlikely]]
      _updateLargestFreeBlock(0);
   slot.heap = this;
   return slot;
}

tPIMMheap* tPIMMfixedSizeHeap::_growHeap(u32 need)
{
   // Halving turns to smaller heaps when the system refuses a large one, and gives up once a heap
   // could not hold a slot.
   for (u32 heapSize = _growthSize(); heapSize > need; heapSize /= 2) {
      tPIMMheap* heap = ___tMemHeapFactory::createFixedSizeHeap(heapSize, _slotSize, _growthFlags(), nullptr, true);
      if (heap) return heap;
   }
   return nullptr;
}
