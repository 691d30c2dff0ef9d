/*
 * Keeps the chain of heaps that a growable heap builds up. The first heap adds a new one when none
 * has room, and a release that empties a chained heap makes the first look for one to give back.
 */
#include "pimm/tPIMMheap.h"

#include "pimm/heapFactory.h"
#include "pimm/tPIMMmemoryManager.h"

namespace {

constexpr u32 kLeastUsableSize = 3 * kBlockUnit;
constexpr u32 kLargestGrowthSize = 1'000'000;

/// A chain gives a heap back only once it has grown by this many bytes, and this share of them lies empty.
constexpr u32 kCompactionSize = 1'000'000;
constexpr u32 kCompactionPercent = 75;

} // namespace

iMemHeap::~iMemHeap() = default;

tPIMMheap::tPIMMheap(tKind kind, tPIMMregion const& region, u32 span, bool growable, tStatus& status)
   : _kind{kind}, _growable{growable}, _region{region}
{
   u32 const skipped = paddingOf(uptr(region.start));
   // A region starting 4 bytes past a multiple of 8 loses 4 bytes and so needs a span of at least
   // 28.
   if (span < skipped + kLeastUsableSize) {
      status.set(kStatusBadSize);
      return;
   }
   _usableSize = span - skipped;
   poisonMemory(_usableStart(), _usableSize);
}

tPIMMheap& tPIMMheap::_lastHeap() const { return _first->_chain.empty() ? *_first : *_first->_chain.last(); }

tPIMMheap* tPIMMheap::_addNewHeap(u32 need)
{
   tPIMMheap* const added = _isGrowable() ? _lastHeap()._growHeap(need) : nullptr;
   if (!added) return nullptr;

   added->_first = this;
   _chain.prepend(*added);
   // A heap that turned out too small stays in the chain for lesser requests.
   return added->size >= need ? added : nullptr;
}

void tPIMMheap::_removeHeap()
{
   // Becomes its own first heap again, so that later size updates no longer touch the old chain's
   // tree.
   if (_first != this) std::exchange(_first, this)->_chain.remove(*this);
}

void tPIMMheap::_compactHeapList()
{
   std::uint64_t total = 0;
   for (tPIMMheap* heap = _chain.first(); heap; heap = _chain.next(*heap)) total += heap->_usableSize;
   if (total < kCompactionSize) return;

   std::uint64_t empty = 0;
   for (tPIMMheap* heap = _chain.first(); heap; heap = _chain.next(*heap)) {
      if (heap->_isInUse()) continue;

      empty += heap->_usableSize;
      // With four chained heaps of 1,000,000 bytes, the third empty one reaches 75 percent and is
      // destroyed.
      if (empty * 100 >= total * kCompactionPercent) {
         heap->_removeHeap();
         // Returns at once, since the walk cannot go on from a destroyed heap.
         return ___tMemHeapFactory::destroy(heap, nullptr);
      }
   }
}

// Doubles the usable size up to the limit: 300,000 gives 600,000, and 800,000 gives 1,000,000.
u32 tPIMMheap::_growthSize() const { return 2 * std::min(_usableSize, kLargestGrowthSize / 2); }

tMemAllocationFlags tPIMMheap::_growthFlags() const
{
   return kMemFixedManager | (_isPageLocked() ? kMemNonPaged : kMemDefault);
}

void tPIMMheap::_dropPageLocks(tPIMMblock& block) { theMemoryManager()._pageLocks._dropLocksOf(block); }
