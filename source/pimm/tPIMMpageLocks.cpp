/*
 * Locks memory ranges through the operating system layer and counts how often each is locked. A
 * block keeps only the locked address of its data, and unlocking works back from that to the
 * record. Ranges match by exact start and size, so overlapping ranges have separate records and
 * counts. Records come from `_recordHeap`, which has to be set before the first lock.
 */
#include "pimm/tPIMMpageLocks.h"

#include "pimm/tPIMMmemoryManager.h"

namespace {

bool isLockedForGood(tPIMMblock const& block)
{
   return block.kind != tPIMMblock::kExternal && block.heap->_isPageLocked();
}

void* lockedStartOf(tPIMMblock const& block)
{
   // With a front pad of 16 and a range locked at 0x1000, the block holds 0x1010 and this gives
   // 0x1000 back. Null means not locked, so no pad is taken off it.
   return block.pageLockedData ? block.pageLockedData - block.frontPad : nullptr;
}

} // namespace

i32 tPIMMpageLocks::_pageLockBlock(tPIMMblock& block)
{
   if (isLockedForGood(block)) return kStatusSuccess;

   tMemoryManagerLock held;
   void* lockedStart = nullptr;
   i32 const status = _pageLockMemory(block.start(), block.length(), lockedStart);
   if (status >= 0) block.pageLockedData = static_cast<u8*>(lockedStart) + block.frontPad;
   return status;
}

i32 tPIMMpageLocks::_pageUnlockBlock(tPIMMblock& block)
{
   if (isLockedForGood(block)) return kStatusSuccess;

   tMemoryManagerLock held;
   void* lockedStart = lockedStartOf(block);
   i32 const status = _pageUnlockMemory(lockedStart, block.length());
   // Null means that the last reference went or that the block was not locked. While references
   // remain, the pointer stays.
   if (!lockedStart) block.pageLockedData = nullptr;
   return status;
}

void tPIMMpageLocks::_dropLocksOf(tPIMMblock& block)
{
   tMemoryManagerLock held;
   if (tPIMMpageLockRecord* record = _findLocked(lockedStartOf(block), block.length())) _remove(*record);
   block.pageLockedData = nullptr;
}

void tPIMMpageLocks::_dropLocksWithin(void const* start, u32 size)
{
   tMemoryManagerLock held;
   for (tPIMMpageLockRecord& record : _records) {
      // The loop deletes the record it stands on, so the list's iteration has to survive that.
      if (liesWithin(record.address, start, size)) _remove(record);
   }
}

i32 tPIMMpageLocks::_releasePageLocks(tAddressKind kind, u32 processId)
{
   tMemoryManagerLock held;
   tStatus status;
   for (tPIMMpageLockRecord& record : _records) {
      if (record.owner == tAddressOwner{kind, processId}) status.set(_remove(record));
   }
   return status.code();
}

i32 tPIMMpageLocks::_pageLockMemory(void* address, u32 size, void*& lockedAddress)
{
   auto* record = _records.find([&](auto const& lock) { return lock.address == address && lock.size == size; });
   if (record) {
      ++record->references;
      lockedAddress = record->lockedAddress;
      return kStatusSuccess;
   }

   tAddressOwner const owner = tAddressOwner::of(address);
   i32 const status = _osPageLock(address, size, owner.kind, lockedAddress);
   if (status < 0) return status;

   record = new (_recordHeap, kMemNonPaged) tPIMMpageLockRecord{{}, address, lockedAddress, size, owner, 1};
   if (!record) {
      // Without a record nothing could undo this lock later, so it is taken back at once.
      _osPageUnlock(lockedAddress, size);
      return kStatusMemoryFull;
   }
   _records.append(*record);
   return kStatusSuccess;
}

i32 tPIMMpageLocks::_pageUnlockMemory(void*& lockedAddress, u32 size)
{
   tPIMMpageLockRecord* const record = _findLocked(lockedAddress, size);
   if (!record) return kStatusPageUnlockFailed;
   if (--record->references != 0) return kStatusSuccess;

   lockedAddress = nullptr;
   return _remove(*record);
}

tPIMMpageLockRecord* tPIMMpageLocks::_findLocked(void const* lockedAddress, u32 size)
{
   return _records.find([&](auto const& lock) { return lock.lockedAddress == lockedAddress && lock.size == size; });
}

i32 tPIMMpageLocks::_remove(tPIMMpageLockRecord& record)
{
   i32 const status = _osPageUnlock(record.lockedAddress, record.size);
   // The record goes even when the operating system refuses, so the status is the one trace of
   // that.
   deleteListedRecord(record);
   return status;
}
