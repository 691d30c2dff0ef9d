// Live handles sit in a hash table and in a list by age. They are handed out in sequence, so their low bits are the
// best hash there is.
#include <qvzor/handleTable.h>

#include <algorithm>

namespace {

constexpr u32 kHandleCount = kLastHandle - kFirstHandle + 1;
constexpr u32 kFirstBucketCount = 8;

constexpr u32 successorOf(u32 handle) { return handle == kLastHandle ? kFirstHandle : handle + 1; }

} // namespace

tHandleTableBase::tHandleTableBase(u32 ringSize, i32* callerStatus, tMemAllocationFlags flags, iMemHeap* heap)
   : _allocator{heap, flags}
{
   tStatus status{callerStatus};
   if (ringSize >= kHandleCount) status.set(kStatusBadCount);
   if (status.failed() || ringSize == 0) return;

   _ring = tZORAllocator<u32>{_allocator}.allocate(ringSize);
   if (!_ring) {
      status.set(kStatusMemoryFull);
      return;
   }
   _ringSize = ringSize;
   std::fill_n(_ring, _ringSize, kNoHandle);
}

tHandleTableBase::~tHandleTableBase()
{
   _memDelete(_buckets);
   _memDelete(_ring);
}

u32 tHandleTableBase::nextHandle(u32 handle) const
{
   tLinks const* entry = _find(handle);
   return entry && entry->older ? entry->older->handle : kNoHandle;
}

u32 tHandleTableBase::_claimHandle(i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return kNoHandle;

   u32 handle = _searchStart;
   while (contains(handle) || _isResting(handle)) {
      handle = successorOf(handle);
      if (handle == _searchStart) return status.set(kStatusNotPossible, kNoHandle);
   }

   _wrapped |= handle < _searchStart || handle == kLastHandle;
   _searchStart = successorOf(handle);

   if (_count == _bucketCount && !_growBuckets()) return status.set(kStatusMemoryFull, kNoHandle);
   return handle;
}

void tHandleTableBase::_link(tLinks& entry, u32 handle)
{
   entry = {.handle = handle, .nextInBucket = _bucketOf(handle), .newer = nullptr, .older = _newest};
   if (_newest) _newest->newer = &entry;
   _newest = _bucketOf(handle) = &entry;
   ++_count;
}

auto tHandleTableBase::_find(u32 handle) const -> tLinks*
{
   tLinks* entry = empty() ? nullptr : _bucketOf(handle);
   while (entry && entry->handle != handle) entry = entry->nextInBucket;
   return entry;
}

auto tHandleTableBase::_unlink(u32 handle) -> tLinks*
{
   tLinks* const entry = _find(handle);
   if (!entry) return nullptr;

   tLinks** link = &_bucketOf(handle);
   while (*link != entry) link = &(*link)->nextInBucket;
   *link = entry->nextInBucket;

   (entry->newer ? entry->newer->older : _newest) = entry->older;
   if (entry->older) entry->older->newer = entry->newer;
   --_count;

   if (_ringSize != 0) {
      _ring[_ringCursor] = handle;
      if (++_ringCursor == _ringSize) _ringCursor = 0;
   }
   return entry;
}

bool tHandleTableBase::_growBuckets()
{
   u32 const count = std::max(2 * _bucketCount, kFirstBucketCount);
   tLinks** const buckets = _allocator.allocate(count);
   if (!buckets) return false;

   _memDelete(std::exchange(_buckets, buckets));
   _bucketCount = count;
   std::fill_n(_buckets, count, nullptr);
   for (tLinks* entry = _newest; entry; entry = entry->older) {
      entry->nextInBucket = std::exchange(_bucketOf(entry->handle), entry);
   }
   return true;
}

bool tHandleTableBase::_isResting(u32 handle) const
{
   return _wrapped && std::find(_ring, _ring + _ringSize, handle) != _ring + _ringSize;
}
