// Tables that name objects by 32-bit handles. They take no lock, and whatever allocates or frees is for tasks only.
#pragma once

#include <qvzor/allocator.h>
#include <qvzor/status.h>

inline constexpr u32 kFirstHandle = 0xC0000000;
inline constexpr u32 kLastHandle = 0xCFFFFFFE;
inline constexpr u32 kNoHandle = 0xCFFFFFFF;

/// What a `tHandleTable` does without knowing the type of its objects.
class tHandleTableBase {
public:
   tHandleTableBase(tHandleTableBase const&) = delete;
   tHandleTableBase& operator=(tHandleTableBase const&) = delete;

   bool empty() const { return _count == 0; }
   u32 size() const { return _count; }
   bool contains(u32 handle) const { return _find(handle) != nullptr; }

   /// The newest live handle, or kNoHandle.
   u32 firstHandle() const { return _newest ? _newest->handle : kNoHandle; }

   /// The live handle that was handed out before the live `handle`, or kNoHandle.
   u32 nextHandle(u32 handle) const;

protected:
   struct tLinks {
      u32 handle;
      tLinks* nextInBucket;
      tLinks* newer;
      tLinks* older;
   };

   tHandleTableBase(u32 ringSize, i32* status, tMemAllocationFlags flags, iMemHeap* heap);
   ~tHandleTableBase();

   /// The next free handle, with room made for `_link`; else kNoHandle and a status.
   u32 _claimHandle(i32* status);
   void _link(tLinks& entry, u32 handle);
   tLinks* _find(u32 handle) const;
   tLinks* _unlink(u32 handle);

   tZORAllocator<tLinks*> _allocator;
   u32 _searchStart = kFirstHandle;

private:
   tLinks*& _bucketOf(u32 handle) const { return _buckets[handle & (_bucketCount - 1)]; }
   bool _growBuckets();
   bool _isResting(u32 handle) const;

   tLinks** _buckets = nullptr;
   u32 _bucketCount = 0;
   u32 _count = 0;
   tLinks* _newest = nullptr;

   u32* _ring = nullptr;
   u32 _ringSize = 0;
   u32 _ringCursor = 0;
   bool _wrapped = false;
};

/// Hands out handles in rising order, in constant time. Once the range has been run through, a freed handle rests
/// until `ringSize` others have been freed after it.
template <typename T>
class tHandleTable : public tHandleTableBase {
public:
   /// `missing` is what `lookup` answers for an unknown handle. kStatusBadCount for a ring as large as the range.
   tHandleTable(T missing, u32 ringSize, i32* status, tMemAllocationFlags flags = kMemDefault, iMemHeap* heap = nullptr)
      : tHandleTableBase{ringSize, status, flags, heap}, _missing(std::move(missing))
   {}

   ~tHandleTable()
   {
      while (!empty()) free(firstHandle());
   }

   /// The object's new handle; kNoHandle with kStatusMemoryFull, or with kStatusNotPossible when none is free.
   u32 allocate(T object, i32* callerStatus)
   {
      tStatus status{callerStatus};
      u32 const handle = _claimHandle(status);
      if (handle == kNoHandle) return kNoHandle;

      tZORAllocator<tEntry> const allocator{_allocator};
      tEntry* const entry = allocator.allocate(1);
      if (!entry) return status.set(kStatusMemoryFull, kNoHandle);

      allocator.construct(entry, tEntry{{}, std::move(object)});
      _link(*entry, handle);
      return handle;
   }

   T lookup(u32 handle) const
   {
      auto const* entry = static_cast<tEntry const*>(_find(handle));
      return entry ? entry->object : _missing;
   }

   /// An unknown handle is ignored.
   void free(u32 handle) { tMemDeleter{}(static_cast<tEntry*>(_unlink(handle))); }

private:
   struct tEntry : tLinks {
      T object;
   };

   T _missing;
};
