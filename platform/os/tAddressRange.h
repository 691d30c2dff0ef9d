#pragma once

#include <cstdint>
#include <map>
#include <set>

namespace nSim {

inline constexpr std::uint32_t kPageSize = 4096;

/// A reserved range of the host's address space below 4 GiB, handed out in pieces by best fit. Its records lie
/// elsewhere, so a wild write into the range cannot corrupt them.
class tAddressRange {
public:
   explicit tAddressRange(std::uint32_t size);

   /// 0 when there is no room. `alignment` is a power of two.
   std::uint32_t take(std::uint32_t size, std::uint32_t alignment);
   void giveBack(std::uint32_t address, std::uint32_t size);

   bool contains(std::uint32_t address) const { return address - _base < _size; }

private:
   void _addGap(std::uint32_t address, std::uint32_t size);
   void _removeGap(std::uint32_t address, std::uint32_t size);

   std::uint32_t _base;
   std::uint32_t _size;
   std::map<std::uint32_t, std::uint32_t> _gapsByAddress;
   std::set<std::pair<std::uint32_t, std::uint32_t>> _gapsBySize;
};

template <typename T>
constexpr T roundUp(T value, std::uint32_t powerOfTwo)
{
   return (value + powerOfTwo - 1) & ~T{powerOfTwo - 1};
}

} // namespace nSim
