/*
 * Gives clients a handle to a block of memory, be it cut from a heap, supplied from outside or
 * shared under a name. The handle leads through the header stacks to the block's header, which
 * holds its addresses, size and kind. Heap blocks go back through `free` and external ones through
 * `unassignExternalPointer`, and either refuses the other's. Requests for something new stop under
 * a failed status, whereas giving back goes ahead, so that it can follow an error. Another
 * reference with the same handle is not told when the block goes.
 */
#include <qvzor/memory.h>

#include "pimm/blockAllocation.h"
#include "pimm/osMemory.h"

#include <qvzor/deviceAttributes.h>

namespace {

using tHeaders = tPIMMblockHeaderStackBase;

/// The least multiple of the unit that honours `alignment`, or one that every heap refuses.
u32 unitAlignment(u32 alignment)
{
   // An alignment of 12 leaves a remainder of 4, so it is doubled to 24, which both 12 and 8
   // divide.
   if (alignment <= kBlockUnit) return kBlockUnit;
   // The unit is a power of two, so doubling reaches the least common multiple.
   std::uint64_t multiple = alignment;
   while (multiple % kBlockUnit != 0) multiple *= 2;
   // Dividing and multiplying again drops any remainder, so heaps get a multiple of the unit
   // whatever `requestSize` answers.
   return requestSize(multiple) / kBlockUnit * kBlockUnit;
}

/// The block that an operation works on: none for an empty reference or under a negative status.
tPIMMblock* blockFor(tMemBlockReferenceBase reference, i32* status)
{
   return tStatus{status}.failed() ? nullptr : reference._getBlock();
}

/// The pointer for a copy of `size` bytes.
void* copyPointerOf(tMemBlockReferenceBase reference, u32 size, tStatus& status)
{
   // An empty reference is acceptable for a copy of no bytes. Otherwise the error set here makes
   // `getPointer` answer null and the final copy return before it touches memory.
   if (reference.empty() && size != 0) status.set(kStatusInvalidObject);
   return reference.getPointer(status);
}

/// Answers the handle, or 0.
u32 _createExternalBlock(tPIMMuserBlockNode::tMode mode, u32 size, void* address, void* pageLockedAddress,
                         tMemAccessFlags access, tMemAddressOrigin origin, tStatus& status)
{
   // Checked before a header is taken, so that there is nothing to undo.
   if (access != kMemAccessDefault && !_osCheckAccessFlags(access)) return status.set(kStatusInvalidObject, 0);

   // The new header has nothing but its handle set, so the fields that are read later must be
   // filled in here or by the registration.
   tPIMMblock* const block = tHeaders::_allocateBlockHeader();
   if (!block) return status.set(kStatusMemoryFull, 0);

   block->kind = tPIMMblock::kExternal;
   // External memory has no room in front for a handle word. With no pad and no slack, `start()`
   // is the data itself and `length()` the plain size.
   block->frontPad = block->tailSlack = 0;
   block->size = size;
   block->data = static_cast<u8*>(address);
   block->pageLockedData = static_cast<u8*>(pageLockedAddress);

   status.set(theMemoryManager()._addUserBlock(*block, mode, origin));
   if (status.succeeded()) return block->handle;

   // An unregistered block must not keep its header, since no reference will ever name it.
   tHeaders::_freeBlockHeader(*block);
   return 0;
}

/// Gives back the registration and the header of external memory. The memory itself stays as the caller left it.
void _unassignExternalBlock(tPIMMblock& block) { theMemoryManager()._removeUserBlock(block); }

} // namespace

// `_headerOf` subtracts 1 from the stack number, so a handle of 0 would index outside the list.
// Any other handle must belong to a header still in use, which is not checked.
tPIMMblock* tMemBlockReferenceBase::_getBlock() const { return empty() ? nullptr : &tHeaders::_headerOf(_handle); }

void tMemBlockReferenceBase::allocate(u32 size, iMemHeap* heap, i32* callerStatus, tMemAllocationFlags flags,
                                      u32 alignment)
{
   tStatus status{callerStatus};
   if (status.failed()) return;

   // A failed allocation leaves the reference empty, but a status that had failed before the call
   // leaves the old handle in place. A block named until now is not released, so free it first.
   tPIMMblock const* const block = allocateBlock(size, heap, flags, unitAlignment(alignment), status);
   _handle = block ? block->handle : 0;
}

void tMemBlockReferenceBase::allocate(u32 size, i32* status, tMemAllocationFlags flags, u32 alignment)
{
   allocate(size, nullptr, status, flags, alignment);
}

void tMemBlockReferenceBase::allocate(u32, u32, i32* status, tMemAllocationFlags, u32, tSSVector<tDevAddress> const&)
{
   tStatus{status}.set(kStatusNotSupported);
}

void tMemBlockReferenceBase::free(i32* callerStatus)
{
   tStatus status{callerStatus};
   tPIMMblock* const block = _getBlock();
   if (!block) return;
   // External memory was not cut from a heap. The refusal keeps the handle, so that
   // `unassignExternalPointer` can still be called.
   if (block->kind == tPIMMblock::kExternal) return status.set(kStatusInvalidObject);

   // Cleared before the release, so the reference ends up empty even if the release reports an
   // error.
   _handle = 0;
   status.set(releaseBlock(*block));
}

void tMemBlockReferenceBase::assignPointer(void* pointer, i32* status)
{
   // The handle is read from the word 8 bytes before the pointer, where `_placeUsedBlock` wrote
   // it. The pointer must therefore be the exact start of a heap block's data: an address inside
   // the block, or external memory, has no such word. Null empties the reference.
   if (tStatus{status}.succeeded()) _handle = pointer ? tPIMMblock::_readHandleWord(pointer) : 0;
}

void tMemBlockReferenceBase::assignExternalPointer(u32 size, void* address, i32* status, void* pageLockedAddress)
{
   assignExternalPointer(size, address, kMemAccessDefault, status, pageLockedAddress);
}

void tMemBlockReferenceBase::assignExternalPointer(u32 size, void* address, tMemAccessFlags access, i32* status,
                                                   void* pageLockedAddress)
{
   assignExternalPointer(size, address, access, kMemOriginPageLocked, status, pageLockedAddress);
}

void tMemBlockReferenceBase::assignExternalPointer(u32 size, void* address, tMemAccessFlags access,
                                                   tMemAddressOrigin origin, i32* callerStatus, void* pageLockedAddress)
{
   tStatus status{callerStatus};
   if (status.failed()) return;

   // A failure answers 0 and so empties the reference. The non-shared form differs only in the
   // mode that it registers.
   _handle =
      _createExternalBlock(tPIMMuserBlockNode::kShared, size, address, pageLockedAddress, access, origin, status);
}

void tMemBlockReferenceBase::assignExternalPointerNonShared(u32 size, void* address, i32* status,
                                                            tMemAccessFlags access, void* pageLockedAddress)
{
   assignExternalPointerNonShared(size, address, kMemOriginPageLocked, status, access, pageLockedAddress);
}

void tMemBlockReferenceBase::assignExternalPointerNonShared(u32 size, void* address, tMemAddressOrigin origin,
                                                            i32* callerStatus, tMemAccessFlags access,
                                                            void* pageLockedAddress)
{
   tStatus status{callerStatus};
   if (status.failed()) return;

   _handle =
      _createExternalBlock(tPIMMuserBlockNode::kNonShared, size, address, pageLockedAddress, access, origin, status);
}

void tMemBlockReferenceBase::unassignExternalPointer(i32* status)
{
   tPIMMblock* const block = _getBlock();
   if (!block) return;
   if (block->kind != tPIMMblock::kExternal) return tStatus{status}.set(kStatusInvalidObject);

   // The header goes back with the registration, after which the handle may name a different
   // block.
   _handle = 0;
   _unassignExternalBlock(*block);
}

void* tMemBlockReferenceBase::getPointer(i32* status) const
{
   tPIMMblock const* const block = blockFor(*this, status);
   // Prefers the page-locked address when there is one, unlike `getPagedPointer`, which always
   // answers the ordinary one.
   return block ? block->pointer() : nullptr;
}

void* tMemBlockReferenceBase::getPagedPointer(i32* status) const
{
   tPIMMblock const* const block = blockFor(*this, status);
   return block ? block->data : nullptr;
}

void* tMemBlockReferenceBase::getPageLockedPointer(i32* status) const
{
   tPIMMblock const* const block = blockFor(*this, status);
   // Null is also the answer for a block without a page-locked address, and the status does not
   // show it.
   return block ? block->pageLockedData : nullptr;
}

u32 tMemBlockReferenceBase::getBlockSize(i32* status) const
{
   tPIMMblock const* const block = blockFor(*this, status);
   // Counts the data only, without front pad or tail slack.
   return block ? block->size : 0;
}

u32 tMemBlockReferenceBase::getPhysicalAddress(u32 offset, i32* callerStatus) const
{
   tStatus status{callerStatus};
   tPIMMblock const* const block = blockFor(*this, status);
   // External memory may have been registered with null addresses, so a block alone does not prove
   // that there is something to translate.
   if (!block || !block->pointer()) return 0;

   // The origin must match the address that `pointer()` picks. A page-locked address therefore
   // decides first, then what was registered for external memory; other heap blocks are paged.
   tMemAddressOrigin origin = kMemOriginPaged;
   if (block->pageLockedData)
      origin = kMemOriginPageLocked;
   else if (block->kind == tPIMMblock::kExternal)
      origin = block->registration->origin;

   u32 physical = 0;
   status.set(_osVirtualToPhysical(block->pointer() + offset, origin, &physical));
   return status.failed() ? 0 : physical;
}

void tMemBlockReferenceBase::lockBlock(i32* status)
{
   if (tPIMMblock* block = blockFor(*this, status)) {
      tStatus{status}.set(theMemoryManager()._pageLocks._pageLockBlock(*block));
   }
}

void tMemBlockReferenceBase::unlockBlock(i32* status)
{
   // Goes through `_getBlock` and not `blockFor`, so that a lock can be undone even after an
   // earlier step has failed.
   if (tPIMMblock* block = _getBlock()) tStatus{status}.set(theMemoryManager()._pageLocks._pageUnlockBlock(*block));
}

void* tMemBlockReferenceBase::mapMemoryToUserMode(u32 size, u32 offset, i32* callerStatus)
{
   tStatus status{callerStatus};
   auto* const pageLocked = static_cast<u8*>(getPageLockedPointer(status));
   // Only memory with a page-locked address can be mapped. An empty reference ends here too.
   if (!pageLocked) return status.set(kStatusNotAvailable, nullptr);

   void* userAddress = nullptr;
   status.set(theMemoryManager()._userMappings._mapMemoryToUserMode(pageLocked + offset, size, userAddress));
   return userAddress;
}

void tMemBlockReferenceBase::unmapMemoryFromUserMode(void*& userAddress, i32* status)
{
   // The address alone identifies the mapping, so this reference is not consulted and may be
   // empty.
   tStatus{status}.set(theMemoryManager()._userMappings._unmapMemoryFromUserMode(userAddress));
}

void tMemBlockReferenceBase::openSharedMemory(char const* name, u32 size, tMemSharedMemoryFlags flags,
                                              i32* callerStatus)
{
   tStatus status{callerStatus};
   if (!name) status.set(kStatusNotPresent);
   if (status.failed()) return;

   // Held throughout, so that two tasks cannot both find the name missing.
   tMemoryManagerLock held;
   tPIMMsharedMemory& shared = theMemoryManager()._sharedMemory;
   tMemBlockReferenceBase block;
   // The first call looks the name up. `kWarningCreated` means that it was new and still needs
   // memory, which the second call hands over in `block`.
   i32 result = shared._openSharedMemory(name, size, flags, kAddressKernel, block);

   if (result == kWarningCreated) {
      block.allocate(size, nullptr, kMemFixedManager | kMemZeroFill);
      result = block.empty() ? kStatusMemoryFull : shared._openSharedMemory(name, size, flags, kAddressKernel, block);
      // The memory was not taken over, so it is given back, without a status, since `result`
      // already carries the error. An empty block makes this do nothing.
      if (result < 0) block.free(nullptr);
   }

   status.set(result);
   // Until this point only the local reference has changed, so a failure leaves the caller's as it
   // was.
   if (status.succeeded()) *this = block;
}

void tMemBlockReferenceBase::closeSharedMemory(i32* status)
{
   if (empty()) return;

   i32 const result = theMemoryManager()._sharedMemory._closeSharedMemory(*this);
   // The name is gone, and with it the need for the memory, which is freed here. Otherwise the
   // block stays for its other users.
   if (result == kWarningRemoved)
      free(nullptr);
   else
      tStatus{status}.set(result);
   // The handle is dropped even when closing failed, so the call cannot be repeated through this
   // reference.
   _handle = 0;
}

void tMemBlockReferenceBase::copy(void* destination, void const* source, u32 size, u32 destinationOffset,
                                  u32 sourceOffset, i32* status)
{
   // With a size of 0 the pointers are never used and may be null.
   if (size == 0 || tStatus{status}.failed()) return;

   // `memmove` permits overlap, as when both references name one block. Offsets and size are not
   // compared with the block, so the caller must keep within it.
   std::memmove(static_cast<u8*>(destination) + destinationOffset, static_cast<u8 const*>(source) + sourceOffset, size);
}

void tMemBlockReferenceBase::copy(void* destination, tMemBlockReferenceBase const& source, u32 size,
                                  u32 destinationOffset, u32 sourceOffset, i32* callerStatus)
{
   tStatus status{callerStatus};
   copy(destination, copyPointerOf(source, size, status), size, destinationOffset, sourceOffset, status);
}

void tMemBlockReferenceBase::copy(tMemBlockReferenceBase& destination, void const* source, u32 size,
                                  u32 destinationOffset, u32 sourceOffset, i32* callerStatus)
{
   tStatus status{callerStatus};
   copy(copyPointerOf(destination, size, status), source, size, destinationOffset, sourceOffset, status);
}

void tMemBlockReferenceBase::copy(tMemBlockReferenceBase& destination, tMemBlockReferenceBase const& source, u32 size,
                                  u32 destinationOffset, u32 sourceOffset, i32* callerStatus)
{
   tStatus status{callerStatus};
   // Resolves the destination here and leaves the source to the next overload. An error over the
   // destination stays in the status, so the source then resolves to null and nothing is copied.
   copy(copyPointerOf(destination, size, status), source, size, destinationOffset, sourceOffset, status);
}

void tMemBlockReferenceBase::copy(tMemBlockReferenceBase& destination, tMemBlockReferenceBase const& source, u32 const*,
                                  u32 size, u32 destinationOffset, u32 sourceOffset, i32* status)
{
   // The unnamed array parameter has no effect.
   copy(destination, source, size, destinationOffset, sourceOffset, status);
}
