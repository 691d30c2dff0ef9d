#include "pimm/tPIMMsingleBlockHeap.h"

#include "pimm/heapFactory.h"
#include "pimm/tPIMMblockHeaderStackBase.h"
#include "pimm/tPIMMmemoryManager.h"

tPIMMsingleBlockHeap::tPIMMsingleBlockHeap(tPIMMregion const& region, u32 blockSize, u32 alignment,
                                           tMemBlockReferenceBase& reference, tStatus& status)
   : tPIMMheap{kSingleBlock, region, region.size, false, status}
{
   tPIMMblock* const block = status.failed() ? nullptr : tPIMMblockHeaderStackBase::_allocateBlockHeader();
   if (!block) {
      status.set(kStatusMemoryFull);
      return;
   }

   // Where the gap before the aligned data is wider than a front pad can record, the block begins inside it; the
   // bytes before it, like slack beyond what the tail can record, are the region's alone and go with it.
   u32 const gap = paddingOf(uptr(_usableStart()) + kBlockUnit, alignment);
   u32 const outside = gap - std::min(gap, tPIMMblock::kLargestFrontPad - kBlockUnit);
   block->_initializeBlock(tPIMMblock::kHeapBlock, *this, _usableStart() + outside, _getUsableSize() - outside);
   reference = tMemBlockReferenceBase{_handOut(*block, blockSize, gap - outside)->handle};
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
