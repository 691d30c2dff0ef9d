#include "msgq/tMsgQBuffer.h"

void tMsgQBuffer::getSpaceInfo(u32* usedBytes, u32* freeBytes, u32* usedPercent, u32* freePercent) const
{
   auto const percentOf = [&](std::uint64_t bytes) { return capacity() ? u32(bytes * 100 / capacity()) : 0; };
   u32 const free = freeSpace();
   u32 const used = capacity() - free;
   if (usedBytes) *usedBytes = used;
   if (freeBytes) *freeBytes = free;
   if (usedPercent) *usedPercent = percentOf(used);
   if (freePercent) *freePercent = percentOf(free);
}
