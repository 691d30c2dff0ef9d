// The plain-function forms of blocks and heaps.
#include "util/isUsable.h"

#include <qvzor/device.h>
#include <qvzor/heap.h>
#include <qvzor/memory.h>

namespace {

tSSVector<tDevAddress> vectorOf(tDevAddressList const* list)
{
   tSSVector<tDevAddress> ranges;
   if (list) ranges.insert(ranges.end(), list->entries(), list->count);
   return ranges;
}

} // namespace

void tMemBlockReference_allocate(tMemBlockReferenceBase* block, u32 size, i32* status, tMemAllocationFlags flags,
                                 u32 alignment)
{
   if (isUsable(block, status)) block->allocate(size, status, flags, alignment);
}

void tMemBlockReference_allocateFromHeap(tMemBlockReferenceBase* block, iMemHeap* heap, u32 size, i32* status,
                                         tMemAllocationFlags flags, u32 alignment)
{
   if (isUsable(block, status)) block->allocate(size, heap, status, flags, alignment);
}

void tMemBlockReference_allocateFromDevice(tMemBlockReferenceBase* block, u32 size, u32 device, i32* status,
                                           tMemAllocationFlags flags, u32 alignment, tDevAddressList const* ranges)
{
   if (isUsable(block, status)) block->allocate(size, device, status, flags, alignment, vectorOf(ranges));
}

void tMemBlockReference_free(tMemBlockReferenceBase* block, i32* status)
{
   if (isUsable(block, status)) block->free(status);
}

void tMemBlockReference_assignPointer(tMemBlockReferenceBase* block, void* pointer, i32* status)
{
   if (isUsable(block, status)) block->assignPointer(pointer, status);
}

void tMemBlockReference_assignExternalPointer(tMemBlockReferenceBase* block, u32 size, void* address, i32* status,
                                              void* pageLockedAddress)
{
   if (isUsable(block, status)) block->assignExternalPointer(size, address, status, pageLockedAddress);
}

void tMemBlockReference_unassignExternalPointer(tMemBlockReferenceBase* block, i32* status)
{
   if (isUsable(block, status)) block->unassignExternalPointer(status);
}

void tMemBlockReference_lockBlock(tMemBlockReferenceBase* block, i32* status)
{
   if (isUsable(block, status)) block->lockBlock(status);
}

void tMemBlockReference_unlockBlock(tMemBlockReferenceBase* block, i32* status)
{
   if (isUsable(block, status)) block->unlockBlock(status);
}

void* tMemBlockReference_getPointer(tMemBlockReferenceBase const* block, i32* status)
{
   return isUsable(block, status) ? block->getPointer(status) : nullptr;
}

void* tMemBlockReference_getPagedPointer(tMemBlockReferenceBase const* block, i32* status)
{
   return isUsable(block, status) ? block->getPagedPointer(status) : nullptr;
}

void* tMemBlockReference_getPageLockedPointer(tMemBlockReferenceBase const* block, i32* status)
{
   return isUsable(block, status) ? block->getPageLockedPointer(status) : nullptr;
}

u32 tMemBlockReference_getPhysicalAddress(tMemBlockReferenceBase const* block, u32 offset, i32* status)
{
   return isUsable(block, status) ? block->getPhysicalAddress(offset, status) : 0;
}

u32 tMemBlockReference_getBlockSize(tMemBlockReferenceBase const* block, i32* status)
{
   return isUsable(block, status) ? block->getBlockSize(status) : 0;
}

void* tMemBlockReference_mapMemoryToUserMode(tMemBlockReferenceBase* block, u32 size, u32 offset, i32* status)
{
   return isUsable(block, status) ? block->mapMemoryToUserMode(size, offset, status) : nullptr;
}

void tMemBlockReference_unmapMemoryFromUserMode(tMemBlockReferenceBase* block, void** userAddress, i32* status)
{
   if (isUsable(block, status) && isUsable(userAddress, status)) block->unmapMemoryFromUserMode(*userAddress, status);
}

void tMemBlockReference_openSharedMemory(tMemBlockReferenceBase* block, char const* name, u32 size,
                                         tMemSharedMemoryFlags flags, i32* status)
{
   if (isUsable(block, status)) block->openSharedMemory(name, size, flags, status);
}

void tMemBlockReference_closeSharedMemory(tMemBlockReferenceBase* block, i32* status)
{
   if (isUsable(block, status)) block->closeSharedMemory(status);
}

void tMemBlockReference_copy(tMemBlockReferenceBase* destination, tMemBlockReferenceBase const* source, u32 size,
                             u32 destinationOffset, u32 sourceOffset, i32* status)
{
   if (isUsable(destination, status) && isUsable(source, status)) {
      tMemBlockReferenceBase::copy(*destination, *source, size, destinationOffset, sourceOffset, status);
   }
}

void tMemBlockReference_copy1(void* destination, tMemBlockReferenceBase const* source, u32 size, u32 destinationOffset,
                              u32 sourceOffset, i32* status)
{
   if (isUsable(source, status))
      tMemBlockReferenceBase::copy(destination, *source, size, destinationOffset, sourceOffset, status);
}

void tMemBlockReference_copy2(tMemBlockReferenceBase* destination, void const* source, u32 size, u32 destinationOffset,
                              u32 sourceOffset, i32* status)
{
   if (isUsable(destination, status))
      tMemBlockReferenceBase::copy(*destination, source, size, destinationOffset, sourceOffset, status);
}

void tMemBlockReference_copy3(void* destination, void const* source, u32 size, u32 destinationOffset, u32 sourceOffset,
                              i32* status)
{
   tMemBlockReferenceBase::copy(destination, source, size, destinationOffset, sourceOffset, status);
}

void tMemBlockReference_copy4(tMemBlockReferenceBase* destination, tMemBlockReferenceBase const* source,
                              u32 const* unused, u32 size, u32 destinationOffset, u32 sourceOffset, i32* status)
{
   if (isUsable(destination, status) && isUsable(source, status)) {
      tMemBlockReferenceBase::copy(*destination, *source, unused, size, destinationOffset, sourceOffset, status);
   }
}

iMemHeap* tMemHeap_createLocal(u32 size, tMemAllocationFlags flags, i32* status)
{
   return tMemHeapFactory::create({.type = kMemHeapLocal, .flags = flags, .local = {.size = size, .growable = 1}},
                                  status);
}

iMemHeap* tMemHeap_createFixedSize(u32 heapSize, u32 slotSize, tMemAllocationFlags flags, i32* status)
{
   tMemHeapParameters::tFixedSize const sizes{.slotSize = slotSize, .heapSize = heapSize, .growable = 1};
   return tMemHeapFactory::create({.type = kMemHeapFixedSize, .flags = flags, .fixedSize = sizes}, status);
}

iMemHeap* tMemHeap_createDevice(u32 size, tDevAddressList const* ranges, tMemAllocationFlags flags, i32* status)
{
   tSSVector<tDevAddress> const vector = vectorOf(ranges);
   return tMemHeapFactory::create({.type = kMemHeapDevice, .flags = flags, .device = {size, &vector}}, status);
}

void tMemHeap_destroy(iMemHeap* heap, i32* status) { tMemHeapFactory::destroy(heap, status); }
