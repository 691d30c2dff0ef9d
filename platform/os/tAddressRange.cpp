/*
 * Reserves one block of low host memory and hands out pieces of it. Its gaps are kept in two
 * indexes, by size to find the best fit and by address to merge neighbours; `_addGap` and
 * `_removeGap` change both together, which keeps them in step.
 */
#include "os/tAddressRange.h"

#include "os/kernel.h"

#include <sys/mman.h>

namespace nSim {
namespace {

std::uint32_t reserveBelow4GiB(std::uint32_t size)
{
   constexpr std::uint64_t kStep = 0x08000000, kLimit = 0xF0000000;
   for (std::uint64_t address = 2 * kStep; address + size <= kLimit; address += kStep) {
      // Without MAP_FIXED the address is only a hint, so a mapping placed elsewhere is undone and
      // the next step tried.
      void* const wanted = pointerTo(address);
      void* const mapped =
         mmap(wanted, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
      if (mapped == wanted) return address;
      if (mapped != MAP_FAILED) munmap(mapped, size);
   }
   stopRun("the host has no room for the machine's memory below 4 GiB");
}

} // namespace

tAddressRange::tAddressRange(std::uint32_t size) : _base{reserveBelow4GiB(size)}, _size{size} { _addGap(_base, size); }

std::uint32_t tAddressRange::take(std::uint32_t size, std::uint32_t alignment)
{
   for (auto gap = _gapsBySize.lower_bound({size, 0}); gap != _gapsBySize.end(); ++gap) {
      auto const [gapSize, gapAddress] = *gap;
      // The bytes to skip up to the next aligned address: for a gap at 0x10000100 and an alignment
      // of 0x1000, 0xF00.
      std::uint32_t const lead = -gapAddress & (alignment - 1);
      if (lead > gapSize - size) continue;

      _removeGap(gapAddress, gapSize);
      _addGap(gapAddress, lead);
      _addGap(gapAddress + lead + size, gapSize - lead - size);
      return gapAddress + lead;
   }
   return 0;
}

// Merges the piece with a gap that touches it on either side, so two gaps never adjoin and freed
// room can serve larger requests again.
void tAddressRange::giveBack(std::uint32_t address, std::uint32_t size)
{
   if (auto const after = _gapsByAddress.find(address + size); after != _gapsByAddress.end()) {
      size += after->second;
      _removeGap(after->first, after->second);
   }
   if (auto const next = _gapsByAddress.lower_bound(address); next != _gapsByAddress.begin()) {
      auto const [beforeAddress, beforeSize] = *std::prev(next);
      if (beforeAddress + beforeSize == address) {
         _removeGap(beforeAddress, beforeSize);
         address = beforeAddress;
         size += beforeSize;
      }
   }
   _addGap(address, size);
}

void tAddressRange::_addGap(std::uint32_t address, std::uint32_t size)
{
   if (size == 0) return;
   _gapsByAddress.emplace(address, size);
   _gapsBySize.emplace(size, address);
}

void tAddressRange::_removeGap(std::uint32_t address, std::uint32_t size)
{
   _gapsByAddress.erase(address);
   _gapsBySize.erase({size, address});
}

} // namespace nSim
