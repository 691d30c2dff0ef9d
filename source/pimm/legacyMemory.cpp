#include <qvzor/legacyMemory.h>

#include "pimm/tPIMMheap.h"

namespace {

/// Runs an operation of the current interface and returns its status.
template <typename tOperation>
i32 statusOf(tOperation operation)
{
   i32 status = kStatusSuccess;
   operation(&status);
   return status;
}

template <typename tSource, typename tDestination>
i32 copyMemory(tSource source, tDestination destination, u32 size, u32 sourceOffset, u32 destinationOffset)
{
   return statusOf([&](i32* status) {
      tMemBlockReferenceBase::copy(destination, source, size, destinationOffset, sourceOffset, status);
   });
}

} // namespace

tPIMMheapReference::tPIMMheapReference(tPIMMheap* heap) : _heap{heap} {}

i32 tPIMMheapReference::createLocalHeap(u32 size, tPIMMallocationFlags flags)
{
   return statusOf([&](i32* status) { _heap = tMemHeap_createLocal(size, tMemAllocationFlags(flags), status); });
}

i32 tPIMMheapReference::createFixedSizeHeap(u32 size, u32 slotSize, tPIMMallocationFlags flags)
{
   return statusOf(
      [&](i32* status) { _heap = tMemHeap_createFixedSize(size, slotSize, tMemAllocationFlags(flags), status); });
}

i32 tPIMMheapReference::destroyHeap()
{
   return statusOf([&](i32* status) { tMemHeapFactory::destroy(std::exchange(_heap, nullptr), status); });
}

i32 tPIMMheapReference::_createLocalHeap(u32, tPIMMallocationFlags) { return kStatusLegacyHeapNotSupported; }
i32 tPIMMheapReference::_createSingleBlockHeap(u32, tPIMMallocationFlags) { return kStatusLegacyHeapNotSupported; }
i32 tPIMMheapReference::_createFixedSizeHeap(u32, u32, tPIMMallocationFlags) { return kStatusLegacyHeapNotSupported; }
i32 tPIMMheapReference::_destroyHeap() { return kStatusLegacyHeapNotSupported; }
i32 tPIMMheapReference::_pageUnlockHeaps() { return kStatusLegacyHeapNotSupported; }

i32 tPIMMblockReferenceBase::allocateMemory(tPIMMheapReference& heap, u32 size, tPIMMallocationFlags flags,
                                            u32 alignment)
{
   return statusOf(
      [&](i32* status) { _block.allocate(size, heap.heap(), status, tMemAllocationFlags(flags), alignment); });
}

i32 tPIMMblockReferenceBase::allocateMemory(u32 size, tPIMMallocationFlags flags, u32 alignment)
{
   tPIMMheapReference anyHeap;
   return allocateMemory(anyHeap, size, flags, alignment);
}

i32 tPIMMblockReferenceBase::freeMemory()
{
   // NOLINTNEXTLINE(clang-analyzer-unix.Malloc): the analyser takes the block's own free for the C library's.
   return statusOf([&](i32* status) { _block.free(status); });
}

i32 tPIMMblockReferenceBase::assignPointer(void const* pointer)
{
   return statusOf([&](i32* status) { _block.assignPointer(const_cast<void*>(pointer), status); });
}

i32 tPIMMblockReferenceBase::assignExternalPointer(u32 size, void* address, void* pageLockedAddress)
{
   return statusOf([&](i32* status) { _block.assignExternalPointer(size, address, status, pageLockedAddress); });
}

i32 tPIMMblockReferenceBase::unassignExternalPointer()
{
   return statusOf([&](i32* status) { _block.unassignExternalPointer(status); });
}

i32 tPIMMblockReferenceBase::lockBlock()
{
   return statusOf([&](i32* status) { _block.lockBlock(status); });
}

i32 tPIMMblockReferenceBase::unlockBlock()
{
   return statusOf([&](i32* status) { _block.unlockBlock(status); });
}

void* tPIMMblockReferenceBase::getPointer() const { return _block.getPointer(nullptr); }
void* tPIMMblockReferenceBase::getPagedPointer() const { return _block.getPagedPointer(nullptr); }
void* tPIMMblockReferenceBase::getPageLockedPointer() const { return _block.getPageLockedPointer(nullptr); }
u32 tPIMMblockReferenceBase::getPhysicalAddress(u32 offset) const { return _block.getPhysicalAddress(offset, nullptr); }
u32 tPIMMblockReferenceBase::getBlockSize() const { return _block.getBlockSize(nullptr); }
tPIMMblock* tPIMMblockReferenceBase::_getBlock() const { return nullptr; }

i32 pimmCopyMemory(void const* source, void* destination, u32 size, u32 sourceOffset, u32 destinationOffset)
{
   return copyMemory(source, destination, size, sourceOffset, destinationOffset);
}

i32 pimmCopyMemory(void const* source, tPIMMblockReferenceBase& destination, u32 size, u32 sourceOffset,
                   u32 destinationOffset)
{
   return copyMemory(source, destination.reference(), size, sourceOffset, destinationOffset);
}

i32 pimmCopyMemory(tPIMMblockReferenceBase const& source, void* destination, u32 size, u32 sourceOffset,
                   u32 destinationOffset)
{
   return copyMemory(source.reference(), destination, size, sourceOffset, destinationOffset);
}

i32 pimmCopyMemory(tPIMMblockReferenceBase const& source, tPIMMblockReferenceBase& destination, u32 size,
                   u32 sourceOffset, u32 destinationOffset)
{
   return copyMemory(source.reference(), destination.reference(), size, sourceOffset, destinationOffset);
}

void* pimmNewPointer(u32 size, tPIMMallocationFlags flags) { return operator new[](size, flags); }

void pimmDeletePointer(void* pointer) { _memDelete(pointer); }

i32 pimmCopyMemoryForC(tPIMMblockReferenceBase const* source, tPIMMblockReferenceBase* destination, u32 size,
                       u32 sourceOffset, u32 destinationOffset)
{
   if (!source || !destination) return kStatusInvalidObject;
   return pimmCopyMemory(*source, *destination, size, sourceOffset, destinationOffset);
}

i32 tPIMMblockReference_allocateMemory(tPIMMblockReferenceBase* block, u32 size, tPIMMallocationFlags flags,
                                       u32 alignment)
{
   return block ? block->allocateMemory(size, flags, alignment) : kStatusInvalidObject;
}

i32 tPIMMblockReference_freeMemory(tPIMMblockReferenceBase* block)
{
   return block ? block->freeMemory() : kStatusInvalidObject;
}

i32 tPIMMblockReference_assignPointer(tPIMMblockReferenceBase* block, void const* pointer)
{
   return block ? block->assignPointer(pointer) : kStatusInvalidObject;
}

i32 tPIMMblockReference_assignExternalPointer(tPIMMblockReferenceBase* block, u32 size, void* address,
                                              void* pageLockedAddress)
{
   return block ? block->assignExternalPointer(size, address, pageLockedAddress) : kStatusInvalidObject;
}

i32 tPIMMblockReference_unassignExternalPointer(tPIMMblockReferenceBase* block)
{
   return block ? block->unassignExternalPointer() : kStatusInvalidObject;
}

i32 tPIMMblockReference_lockBlock(tPIMMblockReferenceBase* block)
{
   return block ? block->lockBlock() : kStatusInvalidObject;
}

i32 tPIMMblockReference_unlockBlock(tPIMMblockReferenceBase* block)
{
   return block ? block->unlockBlock() : kStatusInvalidObject;
}

void* tPIMMblockReference_getPointer(tPIMMblockReferenceBase const* block)
{
   return block ? block->getPointer() : nullptr;
}

void* tPIMMblockReference_getPagedPointer(tPIMMblockReferenceBase const* block)
{
   return block ? block->getPagedPointer() : nullptr;
}

void* tPIMMblockReference_getPageLockedPointer(tPIMMblockReferenceBase const* block)
{
   return block ? block->getPageLockedPointer() : nullptr;
}

u32 tPIMMblockReference_getBlockSize(tPIMMblockReferenceBase const* block) { return block ? block->getBlockSize() : 0; }
