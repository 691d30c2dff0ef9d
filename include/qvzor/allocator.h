// Where the containers get their storage. `allocate` answers null when memory runs out or the size does not fit.
#pragma once

#include <qvzor/new.h>

#include <utility>

/// All of an allocator but `allocate`: a block is freed the same way whichever heap it came from.
template <typename T>
class tSSAllocatorBase {
public:
   template <typename... tArguments>
   void construct(T* slot, tArguments&&... arguments) const
   {
      if (slot) ::new (static_cast<void*>(slot)) T(std::forward<tArguments>(arguments)...);
   }

   void destroy(T* slot) const { std::destroy_at(slot); }
   void deallocate(T* storage, u32 /*count*/) const { _memDelete(storage); }

protected:
   static constexpr u32 _bytesFor(u32 count) { return requestSize(std::uint64_t{count} * sizeof(T)); }
};

/// Non-paged memory from the memory manager.
template <typename T>
class tSSAllocator : public tSSAllocatorBase<T> {
public:
   T* allocate(u32 count, void const* /*hint*/ = nullptr) const
   {
      return static_cast<T*>(_memNew(this->_bytesFor(count), kMemNonPaged));
   }
};

/// Memory with given flags from a given heap, or from one that the memory manager chooses.
template <typename T, typename tFlags = tMemAllocationFlags>
class tZORAllocator : public tSSAllocatorBase<T> {
public:
   constexpr explicit tZORAllocator(iMemHeap* heap = nullptr, tFlags flags = {}) : _heap{heap}, _flags{flags} {}

   T* allocate(u32 count, void const* /*hint*/ = nullptr) const
   {
      return static_cast<T*>(operator new[](this->_bytesFor(count), _heap, tMemAllocationFlags(_flags)));
   }

private:
   iMemHeap* _heap;
   tFlags _flags;
};

/// Raw storage with no allocation flags, for containers of a driver's own.
void* _ssAllocate(u32 size);
void _ssDeallocate(void* storage);
