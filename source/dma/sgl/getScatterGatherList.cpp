// The memory manager's way from a block to descriptors.
#include "pimm/tPIMMmemoryManager.h"

#include <qvzor/core/tSGLZANT.h>

/// On this platform a page-locked block is contiguous and its address is the physical one, so one node describes it.
i32 tPIMMmemoryManager::getScatterGatherList(tMemBlockReferenceBase const& block, iSGL* list)
{
   void* const address = block.getPageLockedPointer(nullptr);
   if (!address) return kStatusInvalidObject;

   tStatus status;
   tSGLIterator end = list->end();
   list->insertNodeBefore(end, address, u32(uptr(address)), block.getBlockSize(nullptr), status);
   if (status.failed()) list->clear(status);
   return status.code();
}

i32 tPIMMmemoryManager::getScatterGatherList(tMemBlockReferenceBase const&, tSGL8237*) { return kStatusNotSupported; }
