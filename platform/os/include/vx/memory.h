#pragma once

#include <vx/result.h>

namespace nVx {

/// Blocks are 8-aligned, are not cleared, and lie below 4 GiB, so a block's physical address is its pointer.
void* malloc(std::size_t size);
void free(void* block);

int vmPageSizeGet();

struct tPartition;
extern tPartition* const memSysPartId;

struct tPartitionInfo {
   std::uint32_t bytesFree;
   std::uint32_t bytesAllocated;
};

int memPartInfoGet(tPartition* partition, tPartitionInfo* info);

inline constexpr int kProbeRead = 0;

/// Reads 1, 2 or 4 aligned bytes into `value`, and answers `kError` where a plain read would fault.
int vxMemProbe(void const* address, int mode, int length, void* value);

} // namespace nVx
