// Live handles sit in a hash table and in a list by age. They are handed out in sequence, so their low bits are the
// best hash there is. Entries link by index and lie close together, which keeps a large table within the cache.
#include <qvzor/handleTable.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr u32 kHandleCount = kLastHandle - kFirstHandle + 1;
constexpr u32 kFirstCapacity = 8;

constexpr u32 successorOf(u32 handle) { return handle == kLastHandle ? kFirstHandle : handle + 1; }

} // namespace

struct tHandleTableBase::tEntry {
   u32 handle;
   u32 next; ///< In its bucket, or among the spare entries.
   u32 newer;
   u32 older;
};

tHandleTableBase::tHandleTableBase(u32 objectSize, u32 ringSize, i32* callerStatus, tMemAllocationFlags flags,
                                   iMemHeap* heap)
   : _allocator{heap, flags}, _objectSize{objectSize}
{
   tStatus status{callerStatus};
   if (ringSize >= kHandleCount) status.set(kStatusBadCount);
   if (status.failed() || ringSize == 0) return;

   _ring = tZORAllocator<u32>{heap, flags}.allocate(ringSize);
   if (!_ring) {
      status.set(kStatusMemoryFull);
      return;
   }
   _ringSize = ringSize;
   std::fill_n(_ring, _ringSize, kNoHandle);
}

tHandleTableBase::~tHandleTableBase()
{
   _memDelete(_entries);
   _memDelete(_ring);
}

u32 tHandleTableBase::firstHandle() const { return empty() ? kNoHandle : _entries[_newest].handle; }

u32 tHandleTableBase::nextHandle(u32 handle) const
{
   u32 const index = _find(handle);
   u32 const older = index == kNoEntry ? kNoEntry : _entries[index].older;
   return older == kNoEntry ? kNoHandle : _entries[older].handle;
}

u32 tHandleTableBase::_allocate(void const* object, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return kNoHandle;

   u32 const handle = _claimHandle();
   if (handle == kNoHandle) return status.set(kStatusNotPossible, kNoHandle);
   if (_count == _capacity && !_grow()) return status.set(kStatusMemoryFull, kNoHandle);

   // With no spare entry, the live ones are exactly the first `_count`.
   u32 const index = _firstSpare == kNoEntry ? _count : std::exchange(_firstSpare, _entries[_firstSpare].next);
   _entries[index] = {.handle = handle, .next = _bucketOf(handle), .newer = kNoEntry, .older = _newest};
   std::memcpy(_objectAt(index), object, _objectSize);

   if (!empty()) _entries[_newest].newer = index;
   _newest = _bucketOf(handle) = index;
   ++_count;
   return handle;
}

void const* tHandleTableBase::_lookup(u32 handle) const
{
   u32 const index = _find(handle);
   return index == kNoEntry ? nullptr : _objectAt(index);
}

void tHandleTableBase::free(u32 handle)
{
   u32 const index = _find(handle);
   if (index == kNoEntry) return;

   tEntry& entry = _entries[index];
   u32* link = &_bucketOf(handle);
   while (*link != index) link = &_entries[*link].next;
   *link = std::exchange(entry.next, std::exchange(_firstSpare, index));

   (entry.newer == kNoEntry ? _newest : _entries[entry.newer].older) = entry.older;
   if (entry.older != kNoEntry) _entries[entry.older].newer = entry.newer;
   --_count;

   if (_ringSize != 0) {
      _ring[_ringCursor] = handle;
      if (++_ringCursor == _ringSize) _ringCursor = 0;
   }
}

u32 tHandleTableBase::_claimHandle()
{
   // Until the range has been run through, nothing from the start of the search on has ever been handed out.
   u32 handle = _searchStart;
   while (_wrapped && (contains(handle) || _isResting(handle))) {
      handle = successorOf(handle);
      if (handle == _searchStart) return kNoHandle;
   }

   _wrapped |= handle == kLastHandle;
   _searchStart = successorOf(handle);
   return handle;
}

bool tHandleTableBase::_isResting(u32 handle) const
{
   return std::find(_ring, _ring + _ringSize, handle) != _ring + _ringSize;
}

u32 tHandleTableBase::_find(u32 handle) const
{
   u32 index = empty() ? kNoEntry : _bucketOf(handle);
   while (index != kNoEntry && _entries[index].handle != handle) index = _entries[index].next;
   return index;
}

/// Doubles a table in which every entry is live.
bool tHandleTableBase::_grow()
{
   u32 const capacity = std::max(2 * _capacity, kFirstCapacity);
   std::uint64_t const bytesEach = sizeof(tEntry) + sizeof(u32) + _objectSize;
   auto* const entries = reinterpret_cast<tEntry*>(_allocator.allocate(requestSize(capacity * bytesEach)));
   if (!entries) return false;

   auto* const buckets = reinterpret_cast<u32*>(entries + capacity);
   auto* const objects = reinterpret_cast<u8*>(buckets + capacity);
   std::copy_n(_entries, _count, entries);
   std::copy_n(_objects, _count * _objectSize, objects);
   _memDelete(std::exchange(_entries, entries));
   _buckets = buckets;
   _objects = objects;
   _capacity = capacity;

   std::fill_n(_buckets, _capacity, kNoEntry);
   for (u32 index = 0; index < _count; ++index) {
      _entries[index].next = std::exchange(_bucketOf(_entries[index].handle), index);
   }
   return true;
}
