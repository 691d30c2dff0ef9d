// The one way in which blocks are taken and freed, shared by the block reference and by `new` and `delete`.
#pragma once

#include "pimm/tPIMMblockHeaderStackBase.h"
#include "pimm/tPIMMmemoryManager.h"

/// Null with an error in the status. The alignment is a multiple of `kBlockUnit`.
inline tPIMMblock* allocateBlock(u32 size, iMemHeap* heap, tMemAllocationFlags flags, u32 alignment, tStatus& status)
{
   if (status.failed()) return nullptr;

   tPIMMmemoryManager* const manager = tPIMMmemoryManager::_sTheFixedSharedMemoryManager;
   if (!manager || isAllocationSetToFail()) return status.set(kStatusMemoryFull, nullptr);

   u32 const leastSize = std::max(size, kBlockUnit);
   tPIMMblock* const block = heap ? static_cast<tPIMMheap*>(heap)->_allocate(leastSize, flags, alignment)
                                  : manager->_allocate(leastSize, flags, alignment, status);
   if (!block) return status.set(kStatusMemoryFull, nullptr);

   if (size < leastSize) block->_trimBlockToRequest(size);
   return block;
}

/// Returns the status. The block must be one of a heap.
inline i32 releaseBlock(tPIMMblock& block)
{
   expectInUse(block.data, block.size);
   return block.heap->_release(block);
}
