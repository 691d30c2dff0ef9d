#include "pimm/tPIMMsingleBlockHeap.h"

#include "pimm/heapFactory.h"
#include "pimm/tPIMMblockHeaderStackBase.h"
#include "pimm/tPIMMmemoryManager.h"

tPIMMsingleBlockHeap::tPIMMsingleBlockHeap(tPIMMregion const& region, u32 blockSize, u32 alignment,
                                           tMemBlockReferenceBase& reference, tStatus& status)
   : tPIMMheap{kSingleBlock, region, region.size, false, status}
{
   u32 const gap = paddingOf(uptr(_usableStart()) + kBlockUnit, alignment);
   u32 const frontPad = kBlockUnit + gap;
   u32 const tailSlack = _getUsableSize() - frontPad - blockSize;
   if (frontPad > tPIMMblock::kLargestFrontPad || tailSlack > tPIMMblock::kLargestTailSlack) status.set(kStatusBadSize);

   tPIMMblock* const block = status.failed() ? nullptr : tPIMMblockHeaderStackBase::_allocateBlockHeader();
   if (!block) {
      status.set(kStatusMemoryFull);
      return;
   }

   block->_initializeBlock(tPIMMblock::kHeapBlock, *this, _usableStart(), _getUsableSize());
   reference = tMemBlockReferenceBase{_handOut(*block, blockSize, gap)->handle};
}

i32 tPIMMsingleBlockHeap::_release(tPIMMblock& block)
{
   tMemoryManagerLock held;
   bool const wasRegistered = theMemoryManager()._removeSingleBlockHeap(*this);
   _restoreMemoryState(block);
   tPIMMblockHeaderStackBase::_freeBlockHeader(block);
   _countRelease();

   tStatus status;
   ___tMemHeapFactory::destroy(this, status);
   return mergeStatus(status.code(), wasRegistered ? kStatusSuccess : kStatusNotPossible);
}
