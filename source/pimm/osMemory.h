// What the memory manager needs of the operating system. Results are statuses unless said.
#pragma once

#include <qvzor/memory.h>

/// Whose address space an address belongs to. Records of user addresses carry the process.
enum tAddressKind : u32 { kAddressKernel = 0, kAddressUser = 2 };

/// The runtime library's allocator.
void* _crtMalloc(u32 size);
void _crtFree(void* pointer, u32 size);

/// `pageLockedAddress` stays null unless the flags ask for page-locked memory.
i32 _osAllocateMemory(u32 size, tMemAllocationFlags flags, void*& address, void*& pageLockedAddress);
i32 _osFreeMemory(u32 size, tMemAllocationFlags flags, void* address, void* pageLockedAddress);

/// The alignment that `_osAllocateMemory` guarantees.
u32 _osGetAllocationAlignment(tMemAllocationFlags flags);

/// Reads the page size into `tPIMMmemoryManager::_sPageSize`.
i32 _osInitializePageSize();

bool _osCheckAccessFlags(tMemAccessFlags access);
tAddressKind _osGetAddressKind(void const* address);

i32 _osPageLock(void* address, u32 size, tAddressKind kind, void*& lockedAddress);
i32 _osPageUnlock(void* lockedAddress, u32 size);

i32 _osMapToUserMode(void* address, u32 size, void*& userAddress, uptr& mapping);
i32 _osUnmapFromUserMode(void* userAddress, u32 size, uptr mapping);

/// `origin` is a `tMemAddressOrigin`.
i32 _osVirtualToPhysical(void const* address, u32 origin, u32* physical);

/// The address by which a DMA controller reaches `address`.
i32 _osGetDMAPhysicalAddress(void* address, u32 origin, u32 reserved, u32* physical);
