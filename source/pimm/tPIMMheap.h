#pragma once

#include "pimm/tPIMMblock.h"

#include <qvzor/heap.h>
#include <qvzor/status.h>

/// Memory as it was taken from the operating system.
struct tPIMMregion {
   void* start = nullptr;
   void* pageLockedStart = nullptr;
   u32 size = 0;
   tMemAllocationFlags flags = kMemDefault;
};

/// What all heaps share: a region, and a place in a chain.
///
/// The heap that a client holds is the first of its chain. Those that it grew follow it, newest first, in a tree in
/// which the `size` of each is that of its largest free block. All heaps work under the memory manager's mutex, which
/// `_allocate` and `_release` take and everything else expects to be held.
class tPIMMheap : public iMemHeap, public tFitNode {
public:
   enum tKind : u8 { kLocal = 1, kSingleBlock = 2, kFixedSize = 4 };

   /// Null when there is no room. The size is at least `kBlockUnit`, and the alignment a multiple of it.
   virtual tPIMMblock* _allocate(u32 blockSize, u32 alignment) = 0;

   /// Returns the status. The heap itself may be gone afterwards.
   virtual i32 _release(tPIMMblock& block) = 0;

   tKind _getKind() const { return _kind; }
   tPIMMregion const& _getRegion() const { return _region; }
   bool _isGrowable() const { return _growable; }
   bool _isPageLocked() const { return _region.pageLockedStart != nullptr; }
   bool _isInUse() const { return _usedCount != 0; }

   /// The oldest heap that the chain grew, or the first heap when there is none.
   tPIMMheap& _lastHeap() const;

   /// Leaves the chain. The first heap must be the last to do so.
   void _removeHeap();

protected:
   /// The heap spans the first `span` bytes of the region. kStatusBadSize when that is too little for a block.
   tPIMMheap(tKind kind, tPIMMregion const& region, u32 span, bool growable, tStatus& status);

   /// Makes a heap of the same kind that has `need` bytes in one block, or answers null.
   virtual tPIMMheap* _growHeap(u32 need) = 0;

   /// Of the first heap: the first of the chain with a free block of `need` bytes, if need be a new one; else null.
   tPIMMheap* _findHeap(u32 need)
   {
      if (size >= need) [[likely]]
         return this;
      tPIMMheap* const chained = _chain.firstFit(need);
      return chained ? chained : _addNewHeap(need);
   }

   void _updateLargestFreeBlock(u32 largestFree)
   {
      if (_first == this)
         size = largestFree;
      else if (size != largestFree)
         _chain.resize(*this, largestFree);
   }

   /// Places and counts a block that has left the free ones.
   tPIMMblock* _handOut(tPIMMblock& block, u32 blockSize, u32 gap)
   {
      block._placeUsedBlock(blockSize, gap);
      if (_isPageLocked()) {
         block.pageLockedData = static_cast<u8*>(_region.pageLockedStart) + (uptr(block.data) - uptr(_region.start));
      }
      ++_usedCount;
      return &block;
   }

   /// Drops the locks of a block that is being released.
   void _restoreMemoryState(tPIMMblock& block)
   {
      if (block.pageLockedData && !_isPageLocked()) [[unlikely]]
         _dropPageLocks(block);
   }

   /// The last thing that a release does: the heap may be gone afterwards.
   void _countRelease()
   {
      if (--_usedCount == 0 && _first != this) [[unlikely]]
         _first->_compactHeapList();
   }

   u8* _usableStart() const { return static_cast<u8*>(_region.start) + paddingOf(uptr(_region.start)); }
   u32 _getUsableSize() const { return _usableSize; }

   /// The size to try first for the next heap, and its flags.
   u32 _growthSize() const;
   tMemAllocationFlags _growthFlags() const;

private:
   tPIMMheap* _addNewHeap(u32 need);
   void _compactHeapList();
   static void _dropPageLocks(tPIMMblock& block);

   tKind _kind;
   bool _growable;
   u32 _usableSize = 0;
   u32 _usedCount = 0;
   tPIMMregion _region;
   tPIMMheap* _first = this;
   tFitTree<tPIMMheap> _chain; ///< Empty but in the first heap.
};
