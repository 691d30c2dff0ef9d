/*
 * Hands out memory from one range of 640 MiB and marks for the sanitizer which bytes are in use.
 * `malloc` takes a stretch of the range and enters it in `blocks`; `free` moves it to
 * `quarantine`, and the oldest stretches go back to the range once the quarantine exceeds its
 * limit. The other functions answer from `blocks` and the byte counts, except for the probe, which
 * asks the host.
 */
#include "os/kernel.h"
#include "os/tAddressRange.h"

#include <vx/memory.h>

#include <algorithm>
#include <cstring>
#include <deque>

#include <sanitizer/asan_interface.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace nSim;

namespace {

constexpr std::uint32_t kPartitionSize = 640 << 20;
constexpr std::uint32_t kAlignment = 8;

/// Lies before and after each block, where the sanitizer sees an overrun.
constexpr std::uint32_t kMargin = 16;

/// The start of a new block is dirtied, so that nothing comes to rely on finding zeros.
constexpr std::uint32_t kDirtiedBytes = 64 << 10;
constexpr int kDirt = 0xA5;

/// The checked build keeps this many freed bytes out of use, so that a late access finds them still poisoned.
#ifdef QVZOR_CHECKED
constexpr std::uint32_t kQuarantineBytes = 16 << 20;
#else
constexpr std::uint32_t kQuarantineBytes = 0;
#endif

struct tBlock {
   std::uint32_t address;
   std::uint32_t size;
   // Gives the order of allocation, which addresses cannot, since freed ones are used again.
   std::uint64_t serial;

   // A block of 100 bytes takes 104 + 32 = 136; one of 0 bytes still takes 32, and so has an
   // address of its own.
   std::uint32_t footprint() const { return roundUp(size, kAlignment) + 2 * kMargin; }
};

} // namespace

struct nVx::tPartition {
   tAddressRange range{kPartitionSize};
   std::map<std::uint32_t, tBlock> blocks;
   std::uint64_t nextSerial = 0;
   // Counts the sizes asked for, without margins, rounding or quarantine.
   std::uint32_t bytesAllocated = 0;
   std::deque<tBlock> quarantine;
   std::uint32_t bytesInQuarantine = 0;

   void* allocate(std::uint32_t size)
   {
      tBlock block{0, size, nextSerial++};
      std::uint32_t const start = range.take(block.footprint(), kAlignment);
      if (!start) return nullptr;

      block.address = start + kMargin;
      blocks.emplace(block.address, block);
      bytesAllocated += size;
      // Poisons the whole stretch, then opens exactly `size` bytes, so that the rounding bytes
      // stay closed as well as the margins.
      ASAN_POISON_MEMORY_REGION(pointerTo(start), block.footprint());
      ASAN_UNPOISON_MEMORY_REGION(pointerTo(block.address), size);
      return std::memset(pointerTo(block.address), kDirt, std::min(size, kDirtiedBytes));
   }

   // Takes a copy, because callers pass the entry in `blocks` that the first line erases.
   void release(tBlock const block)
   {
      blocks.erase(block.address);
      bytesAllocated -= block.size;
      ASAN_POISON_MEMORY_REGION(pointerTo(block.address), roundUp(block.size, kAlignment));
      quarantine.push_back(block);
      bytesInQuarantine += block.footprint();
      // With a limit of 0, or for a block larger than the limit, this gives back even the block
      // just added.
      shrinkQuarantineTo(kQuarantineBytes);
   }

   void shrinkQuarantineTo(std::uint32_t bytes)
   {
      for (; bytesInQuarantine > bytes; quarantine.pop_front()) {
         range.giveBack(quarantine.front().address - kMargin, quarantine.front().footprint());
         bytesInQuarantine -= quarantine.front().footprint();
      }
   }
};

namespace nVx {

tPartition* const memSysPartId = new tPartition;

void* malloc(std::size_t size)
{
   // The size is checked before it narrows to 32 bits: 2^32 + 16 would otherwise be served as 16.
   if (fails(kMalloc) || refusedInInterrupt("malloc") || size > kPartitionSize) return nullptr;
   return memSysPartId->allocate(size);
}

void free(void* block)
{
   switchPoint();
   if (!block || refusedInInterrupt("free")) return;

   auto const address = reinterpret_cast<std::uintptr_t>(block);
   auto const found = memSysPartId->blocks.find(address);
   // The lookup uses only the low 32 bits, so the full address is compared as well. A block freed
   // twice is reported here, since `release` took it out of `blocks`.
   if (found == memSysPartId->blocks.end() || found->first != address) {
      return reportProblem("free of " + hexadecimal(address) + ", which is not an allocated block");
   }
   memSysPartId->release(found->second);
}

int vmPageSizeGet() { return kPageSize; }

int memPartInfoGet(tPartition* partition, tPartitionInfo* info)
{
   if (fails(kPartitionInfo) || partition != memSysPartId) return failWith(kErrnoInvalidObject);
   *info = {.bytesFree = kPartitionSize - partition->bytesAllocated, .bytesAllocated = partition->bytesAllocated};
   return kOk;
}

int vxMemProbe(void const* address, int mode, int length, void* value)
{
   switchPoint();
   bool const validLength = length == 1 || length == 2 || length == 4;
   // The length is tested first, so the remainder never divides by 0.
   if (mode != kProbeRead || !validLength || reinterpret_cast<std::uintptr_t>(address) % length != 0) return kError;

   // The host's kernel checks the address for us. The raw call keeps the sanitizer from checking it first.
   static int ends[2];
   static bool const piped = pipe(ends) == 0;
   // A bad address makes the write fail instead of raising a signal. The read then empties the
   // pipe for the next probe.
   return piped && syscall(SYS_write, ends[1], address, length) == length && read(ends[0], value, length) == length
             ? kOk
             : kError;
}

} // namespace nVx

namespace nSim {

bool isAllocatedMemory(std::uint32_t address, std::uint32_t size)
{
   // The block before the first one that starts beyond `address` is the only one that can contain
   // it. In a block of 100 bytes at 1000, 50 bytes at 1050 fit and 51 do not.
   auto const after = nVx::memSysPartId->blocks.upper_bound(address);
   if (after == nVx::memSysPartId->blocks.begin()) return false;
   tBlock const& block = std::prev(after)->second;
   return std::uint64_t{address} + size <= block.address + block.size;
}

std::vector<std::span<std::byte>> allocatedBlocks()
{
   std::vector<tBlock> blocks;
   for (auto const& entry : nVx::memSysPartId->blocks) blocks.push_back(entry.second);
   std::ranges::sort(blocks, {}, &tBlock::serial);

   std::vector<std::span<std::byte>> spans;
   for (tBlock const& block : blocks) spans.emplace_back(pointerTo(block.address), block.size);
   return spans;
}

void resetMemory()
{
   nVx::tPartition& partition = *nVx::memSysPartId;
   while (!partition.blocks.empty()) partition.release(partition.blocks.begin()->second);
   // Quarantined stretches would otherwise stay out of the range after the reset.
   partition.shrinkQuarantineTo(0);
}

} // namespace nSim
