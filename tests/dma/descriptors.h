// Reads descriptor chains as a chip does, without the module's help.
#pragma once

#include <qvzor/byteOrder.h>

#include <ostream>
#include <vector>

struct tDescriptor {
   static constexpr u32 kSelfConfig = 0xFFFFFFFF;

   u32 size;
   u32 address;

   bool operator==(tDescriptor const&) const = default;
   friend void PrintTo(tDescriptor const& piece, std::ostream* out) { *out << piece.size << " at " << piece.address; }
};

using tChain = std::vector<tDescriptor>;

inline u32 descriptorWord(u32 descriptor, u32 index)
{
   return loadLittleEndian<u32>(reinterpret_cast<u8 const*>(uptr{descriptor}) + 4 * index);
}

/// From `first` to the zero descriptor, or once round a ring.
inline tChain readChain(u32 first, bool isLong = false)
{
   tChain chain;
   for (u32 at = first; descriptorWord(at, 0) != 0 && (chain.empty() || at != first);) {
      chain.push_back({descriptorWord(at, 0), descriptorWord(at, 1)});
      at = descriptorWord(at, isLong && chain.back().size != tDescriptor::kSelfConfig ? 3 : 2);
   }
   return chain;
}
