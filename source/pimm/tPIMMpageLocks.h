#pragma once

#include "pimm/tAddressOwner.h"
#include "pimm/tPIMMblock.h"

#include <qvzor/core/tList.h>

struct tPIMMpageLockRecord : tListLink {
   void* address;
   void* lockedAddress;
   u32 size;
   tAddressOwner owner;
   u32 references;
};

/// The counted page locks on address ranges. External blocks over one range share its count. The operations take the
/// memory manager's mutex, and those with a result return a status.
class tPIMMpageLocks {
public:
   /// A block of a page-locked heap is locked for good, so both do nothing to it.
   i32 _pageLockBlock(tPIMMblock& block);
   i32 _pageUnlockBlock(tPIMMblock& block);

   /// Undoes all locks of a block that is being freed.
   void _dropLocksOf(tPIMMblock& block);

   /// Undoes the locks of every range that starts in memory which is going back to the operating system.
   void _dropLocksWithin(void const* start, u32 size);

   /// Undoes all locks of the kernel or of one process.
   i32 _releasePageLocks(tAddressKind kind, u32 processId);

   tPIMMheap* _recordHeap = nullptr;

private:
   i32 _pageLockMemory(void* address, u32 size, void*& lockedAddress);

   /// Clears `lockedAddress` with the last reference.
   i32 _pageUnlockMemory(void*& lockedAddress, u32 size);

   tPIMMpageLockRecord* _findLocked(void const* lockedAddress, u32 size);
   static i32 _remove(tPIMMpageLockRecord& record);

   tList<tPIMMpageLockRecord> _records;
};
