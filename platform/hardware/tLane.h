#pragma once

#include "os/board.h"

namespace nSim {

/// The part of a 32-bit chip register that an access reaches. The chip decodes values, not bytes: 16 bits at the
/// register's own offset are its bits 31-16.
struct tLane {
   tLane(std::uint32_t offset, unsigned size)
      : reg{offset & ~3u}, shift{8 * (4 - size - (offset & (4 - size)))}, mask{allOnes(size) << shift}
   {}

   std::uint32_t of(std::uint32_t word) const { return (word & mask) >> shift; }
   std::uint32_t into(std::uint32_t word, std::uint32_t value) const
   {
      return (word & ~mask) | (value << shift & mask);
   }

   std::uint32_t reg;
   unsigned shift;
   std::uint32_t mask;
};

/// One access by the processor. A read holds the value that it gave.
struct tAccess {
   std::uint32_t offset;
   unsigned size;
   std::uint32_t value;
   bool isWrite = true;

   bool operator==(tAccess const&) const = default;
};

} // namespace nSim
