// Tables that name objects by 32-bit handles. They take no lock, and whatever allocates is for tasks only.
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
   bool contains(u32 handle) const { return _find(handle) != kNoEntry; }

   /// The newest live handle, or kNoHandle.
   u32 firstHandle() const;

   /// The live handle that was handed out before the live `handle`, or kNoHandle.
   u32 nextHandle(u32 handle) const;

   /// An unknown handle is ignored.
   void free(u32 handle);

protected:
   tHandleTableBase(u32 objectSize, u32 ringSize, i32* status, tMemAllocationFlags flags, iMemHeap* heap);
   ~tHandleTableBase();

   u32 _allocate(void const* object, i32* status);

   /// Null for an unknown handle.
   void const* _lookup(u32 handle) const;

   u32 _searchStart = kFirstHandle;

private:
   struct tEntry;

   static constexpr u32 kNoEntry = UINT32_MAX;

   u32 _claimHandle();
   bool _isResting(u32 handle) const;
   u32 _find(u32 handle) const;
   u32& _bucketOf(u32 handle) const { return _buckets[handle & (_capacity - 1)]; }
   u8* _objectAt(u32 index) const { return _objects + index * _objectSize; }
   bool _grow();

   tZORAllocator<u8> _allocator;
   u32 _objectSize;

   // Three arrays of `_capacity` elements, in one block.
   tEntry* _entries = nullptr;
   u32* _buckets = nullptr;
   u8* _objects = nullptr;
   u32 _capacity = 0;

   u32 _count = 0;
   u32 _newest = kNoEntry;
   u32 _firstSpare = kNoEntry;

   u32* _ring = nullptr;
   u32 _ringSize = 0;
   u32 _ringCursor = 0;
   bool _wrapped = false;
};

/// Hands out handles in rising order, in constant time. Once the range has been run through, a freed handle rests
/// until `ringSize` others have been freed after it.
template <typename T>
class tHandleTable : public tHandleTableBase {
   static_assert(std::is_trivially_copyable_v<T> && alignof(T) <= 8, "a table holds pointers or plain records");

public:
   /// `missing` is what `lookup` answers for an unknown handle. kStatusBadCount for a ring as large as the range.
   tHandleTable(T missing, u32 ringSize, i32* status, tMemAllocationFlags flags = kMemDefault, iMemHeap* heap = nullptr)
      : tHandleTableBase{sizeof(T), ringSize, status, flags, heap}, _missing(missing)
   {}

   /// The object's new handle; kNoHandle with kStatusMemoryFull, or with kStatusNotPossible when none is free.
   u32 allocate(T object, i32* status) { return _allocate(&object, status); }

   T lookup(u32 handle) const
   {
      void const* const object = _lookup(handle);
      return object ? *static_cast<T const*>(object) : _missing;
   }

private:
   T _missing;
};
