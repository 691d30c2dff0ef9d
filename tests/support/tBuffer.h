/*
 * Owns a DMA memory block for the length of a test and fills it with a known byte, so that a test
 * can tell which bytes were written.
 */
#pragma once

#include <qvzor/dma.h>

#include <algorithm>
#include <span>

/// A block of the module's memory, page-locked unless said.
class tBuffer {
public:
   static constexpr u8 kUntouched = 0xEE;

   explicit tBuffer(u32 size, tPIMMallocationFlags flags = kPIMMNonPaged)
   {
      _block.allocateMemory(size, flags);
      std::ranges::fill(bytes(), kUntouched);
   }

   // A copy would free the same block a second time.
   tBuffer(tBuffer const&) = delete;
   ~tBuffer() { _block.freeMemory(); }

   operator tDMABlockReference const&() const { return _block; }
   tMemBlockReferenceBase reference() const { return _block.reference(); }
   std::span<u8> bytes() const { return {reinterpret_cast<u8*>(_block.getPointer()), _block.getBlockSize()}; }
   u32 address() const { return u32(uptr(_block.getPointer())); }

private:
   tDMABlockReference _block;
};
