// The one way in which blocks are taken and freed, shared by the block reference and by `new` and `delete`.
#pragma once

#include "pimm/tPIMMblockHeaderStackBase.h"
#include "pimm/tPIMMmemoryManager.h"

#include <cstring>

/// Null with an error in the status. The alignment is a multiple of `kBlockUnit`.
inline tPIMMblock* allocateBlock(u32 size, iMemHeap* heap, tMemAllocationFlags flags, u32 alignment, tStatus& status)
{
   if (status.failed()) return nullptr;

   tPIMMmemoryManager* const manager = tPIMMmemoryManager::_sTheFixedSharedMemoryManager;
   if (!manager || isAllocationSetToFail()) return status.set(kStatusMemoryFull, nullptr);

   u32 const leastSize = std::max(size, kBlockUnit);
   tPIMMblock* const block = heap ? static_cast<tPIMMheap*>(heap)->_allocate(leastSize, alignment)
                                  : manager->_allocate(leastSize, flags, alignment, status);
   if (!block) return status.set(kStatusMemoryFull, nullptr);

   if (size < leastSize) block->_trimBlockToRequest(size);

   // Outside the mutex, so that a large block holds nobody up. A block's own region came filled already.
   bool const needsZeros = (flags & kMemZeroFill) && block->heap->_getKind() != tPIMMheap::kSingleBlock;
   if (needsZeros) std::memset(block->data, 0, size);
   return block;
}

/// Returns the status. The block must be one of a heap.
inline i32 releaseBlock(tPIMMblock& block)
{
   expectInUse(block.data, block.size);
   return block.heap->_release(block);
}
