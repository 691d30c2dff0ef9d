#include <qvzor/new.h>

#include "pimm/blockAllocation.h"
#include "pimm/osMemory.h"

#include <qvzor/allocator.h>
#include <qvzor/legacyMemory.h>

#ifdef QVZOR_CHECKED
bool (*gAllocationFailureHook)() = nullptr;
#endif

namespace {

/// What stands before memory from the runtime library, where a heap block has its handle. No handle equals the marker.
struct tRuntimeLibraryPrefix {
   static constexpr u32 kMarker = 0xFEFEFEFE;

   u32 marker;
   u32 size;
};

static_assert(sizeof(tRuntimeLibraryPrefix) == kBlockUnit);

void* allocatePointer(std::size_t size, iMemHeap* heap, tMemAllocationFlags flags, i32* callerStatus = nullptr)
{
   tStatus status{callerStatus};
   tPIMMblock const* const block = allocateBlock(requestSize(size), heap, flags, kBlockUnit, status);
   return block ? block->pointer() : nullptr;
}

} // namespace

/// Every plain `new` comes here, so it gets a copy of the path in which the absent heap and status fold away.
[[gnu::flatten]] void* _memNew(u32 size, tMemAllocationFlags flags) { return allocatePointer(size, nullptr, flags); }

void* _memNewUsingCRT(u32 size, tMemAllocationFlags flags, i32* callerStatus)
{
   if (flags != kMemNonPaged) return allocatePointer(size, nullptr, flags, callerStatus);

   tStatus status{callerStatus};
   if (size > UINT32_MAX - sizeof(tRuntimeLibraryPrefix)) status.set(kStatusBadSize);
   if (status.failed()) return nullptr;

   void* const memory = _crtMalloc(u32(sizeof(tRuntimeLibraryPrefix) + size));
   if (!memory) return status.set(kStatusMemoryFull, nullptr);
   return ::new (memory) tRuntimeLibraryPrefix{tRuntimeLibraryPrefix::kMarker, size} + 1;
}

void _memDelete(void* pointer)
{
   if (!pointer) return;

   u32 const handle = tPIMMblock::_readHandleWord(pointer);
   if (handle == tRuntimeLibraryPrefix::kMarker) {
      auto* const prefix = static_cast<tRuntimeLibraryPrefix*>(pointer) - 1;
      _crtFree(prefix, prefix->size);
   } else {
      releaseBlock(tPIMMblockHeaderStackBase::_headerOf(handle));
   }
}

void* memNew(u32 size, tMemAllocationFlags flags) { return _memNew(size, flags); }
void memDelete(void* pointer) { _memDelete(pointer); }

void* _ssAllocate(u32 size) { return _memNew(size, kMemDefault); }
void _ssDeallocate(void* storage) { _memDelete(storage); }

void* operator new(std::size_t size, tMemAllocationFlags flags) noexcept
{
   return allocatePointer(size, nullptr, flags);
}

void* operator new[](std::size_t size, tMemAllocationFlags flags) noexcept
{
   return allocatePointer(size, nullptr, flags);
}

void* operator new(std::size_t size, tMemAllocationFlags flags, i32* status) noexcept
{
   return allocatePointer(size, nullptr, flags, status);
}

void* operator new[](std::size_t size, tMemAllocationFlags flags, i32* status) noexcept
{
   return allocatePointer(size, nullptr, flags, status);
}

void* operator new(std::size_t size, iMemHeap* heap, tMemAllocationFlags flags) noexcept
{
   return allocatePointer(size, heap, flags);
}

void* operator new[](std::size_t size, iMemHeap* heap, tMemAllocationFlags flags) noexcept
{
   return allocatePointer(size, heap, flags);
}

void* operator new(std::size_t size, iMemHeap* heap, i32* status, tMemAllocationFlags flags) noexcept
{
   return allocatePointer(size, heap, flags, status);
}

void* operator new[](std::size_t size, tPIMMallocationFlags flags) noexcept
{
   return allocatePointer(size, nullptr, tMemAllocationFlags(flags));
}

void* operator new(std::size_t size, tPIMMheapReference& heap, tPIMMallocationFlags flags) noexcept
{
   return allocatePointer(size, heap.heap(), tMemAllocationFlags(flags));
}

void* operator new[](std::size_t size, tPIMMheapReference& heap, tPIMMallocationFlags flags) noexcept
{
   return allocatePointer(size, heap.heap(), tMemAllocationFlags(flags));
}
