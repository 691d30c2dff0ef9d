// VxWorks has one address space and no paging, so locking, mapping and translating an address all leave it as it is.
#include "pimm/osMemory.h"

#include "pimm/tPIMMmemoryManager.h"

#include <vx/memory.h>

#include <cstring>

namespace {

constexpr u32 kMallocAlignment = 8;
// Any one of these flags makes the memory count as page-locked from the start.
constexpr tMemAllocationFlags kPageLockingFlags = kMemNonPaged | kMemOwnHeap | kMemContiguous;

} // namespace

void* _crtMalloc(u32 size) { return nVx::malloc(size); }
void _crtFree(void* pointer, u32) { nVx::free(pointer); }

i32 _osAllocateMemory(u32 size, tMemAllocationFlags flags, void*& address, void*& pageLockedAddress)
{
   address = _crtMalloc(size);
   // Set before the null check, so a failure leaves both addresses null.
   pageLockedAddress = flags & kPageLockingFlags ? address : nullptr;
   if (!address) return kStatusMemoryFull;

   if (flags & kMemZeroFill) std::memset(address, 0, size);
   return kStatusSuccess;
}

i32 _osFreeMemory(u32 size, tMemAllocationFlags, void* address, void*)
{
   // The page-locked address, where there is one, is this same memory and must not be freed as
   // well.
   _crtFree(address, size);
   return kStatusSuccess;
}

// A block that needs a stricter alignment gets it by padding, as in `tPIMMsingleBlockHeap`.
u32 _osGetAllocationAlignment(tMemAllocationFlags) { return kMallocAlignment; }

i32 _osInitializePageSize()
{
   tPIMMmemoryManager::_sPageSize = u32(nVx::vmPageSizeGet());
   return kStatusSuccess;
}

bool _osCheckAccessFlags(tMemAccessFlags) { return true; }
tAddressKind _osGetAddressKind(void const*) { return kAddressKernel; }

i32 _osPageLock(void* address, u32, tAddressKind, void*& lockedAddress)
{
   lockedAddress = address;
   return kStatusSuccess;
}

i32 _osPageUnlock(void*, u32) { return kStatusSuccess; }

i32 _osMapToUserMode(void* address, u32, void*& userAddress, uptr& mapping)
{
   userAddress = address;
   // There is no handle to keep, and 0 is no sign of failure; callers go by the status.
   mapping = 0;
   return kStatusSuccess;
}

i32 _osUnmapFromUserMode(void*, u32, uptr) { return kStatusSuccess; }

i32 _osVirtualToPhysical(void const* address, u32, u32* physical)
{
   *physical = u32(uptr(address));
   return kStatusSuccess;
}

i32 _osGetDMAPhysicalAddress(void* address, u32 origin, u32, u32* physical)
{
   // The origin lands in a parameter that the translation ignores, so it has no effect on the
   // result.
   return _osVirtualToPhysical(address, origin, physical);
}
