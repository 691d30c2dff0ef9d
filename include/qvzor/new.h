// Allocation by pointer, and the forms of `new` and `delete` that modules use. Tasks only; all may wait for a mutex.
//
// Every form aligns to 8 and answers null when memory runs out. Whatever any of them returned is freed by `delete`
// inside a module, or by `_memDelete` anywhere. Plain `new` in a module is `_memNew(size, kMemNonPaged)`.
#pragma once

#include <qvzor/types.h>

#include <memory>
#include <new>

class iMemHeap;
class tPIMMheapReference;

enum tMemAllocationFlags : u32 {
   kMemDefault = 0x00,
   kMemFixedManager = 0x01, ///< Marks memory of the fixed memory manager; no further effect.
   kMemZeroFill = 0x02,
   kMemNonPaged = 0x04,   ///< Page-locked from the start.
   kMemOwnHeap = 0x08,    ///< Page-locked, in a heap of its own.
   kMemNeedsHeap = 0x10,  ///< Refused with kStatusNotPossible unless the caller names a heap.
   kMemContiguous = 0x20, ///< The same as kMemOwnHeap on this target.
};

/// The legacy interface's type for the same bits.
enum tPIMMallocationFlags : u32 {
   kPIMMDefault = kMemDefault,
   kPIMMFixedManager = kMemFixedManager,
   kPIMMZeroFill = kMemZeroFill,
   kPIMMNonPaged = kMemNonPaged,
   kPIMMOwnHeap = kMemOwnHeap,
   kPIMMNeedsHeap = kMemNeedsHeap,
   kPIMMContiguous = kMemContiguous,
};

constexpr tMemAllocationFlags operator|(tMemAllocationFlags a, tMemAllocationFlags b)
{
   return tMemAllocationFlags(u32{a} | u32{b});
}

constexpr tPIMMallocationFlags operator|(tPIMMallocationFlags a, tPIMMallocationFlags b)
{
   return tPIMMallocationFlags(u32{a} | u32{b});
}

/// `bytes` as the size of a request. What 32 bits cannot hold becomes a size that every heap refuses.
constexpr u32 requestSize(std::uint64_t bytes) { return bytes > UINT32_MAX ? UINT32_MAX : u32(bytes); }

void* _memNew(u32 size, tMemAllocationFlags flags);

/// With exactly kMemNonPaged the memory comes from the runtime library instead of a heap.
void* _memNewUsingCRT(u32 size, tMemAllocationFlags flags, i32* status);

/// Null is ignored.
void _memDelete(void* pointer);

extern "C" {
void* memNew(u32 size, tMemAllocationFlags flags);
void memDelete(void* pointer);
}

void* operator new(std::size_t size, tMemAllocationFlags flags) noexcept;
void* operator new[](std::size_t size, tMemAllocationFlags flags) noexcept;
void* operator new(std::size_t size, tMemAllocationFlags flags, i32* status) noexcept;
void* operator new[](std::size_t size, tMemAllocationFlags flags, i32* status) noexcept;

/// On a given heap; with null the memory manager chooses one.
void* operator new(std::size_t size, iMemHeap* heap, tMemAllocationFlags flags) noexcept;
void* operator new[](std::size_t size, iMemHeap* heap, tMemAllocationFlags flags) noexcept;
void* operator new(std::size_t size, iMemHeap* heap, i32* status, tMemAllocationFlags flags) noexcept;

/// The legacy forms.
void* operator new[](std::size_t size, tPIMMallocationFlags flags) noexcept;
void* operator new(std::size_t size, tPIMMheapReference& heap, tPIMMallocationFlags flags) noexcept;
void* operator new[](std::size_t size, tPIMMheapReference& heap, tPIMMallocationFlags flags) noexcept;

/// A module's `delete` of one object, for code that may be compiled where `delete` means the C++ library's.
struct tMemDeleter {
   template <typename T>
   void operator()(T* object) const
   {
      if (!object) return;

      void const* storage = object;
      if constexpr (std::is_polymorphic_v<T>) storage = dynamic_cast<void const*>(object);
      std::destroy_at(object);
      _memDelete(const_cast<void*>(storage));
   }
};

/// Owns one object made by any of the forms above: `tOwned<tThing> thing{new (kMemNonPaged, status) tThing};`
template <typename T>
using tOwned = std::unique_ptr<T, tMemDeleter>;
