#pragma once

#include "os/board.h"

#include <initializer_list>

namespace nSim {

/// The image of a board's firmware: tags and records are little-endian, the serial number and the blocks big-endian.
class tFirmwareRom {
public:
   static constexpr std::uint32_t kSize = 0x1000;

   /// Where the standard image puts its record list, and the tail that its configuration blocks lie before.
   static constexpr std::uint32_t kList = 0x100, kTail = 0x800;

   /// A complete image. With a slot, its list says that the chip register `tDmaBoard::kSlotRegister` holds one.
   tFirmwareRom(std::uint32_t serialNumber, bool hasSlot);

   /// Little-endian words.
   void putWords(std::uint32_t offset, std::initializer_list<std::uint32_t> words);

   /// Big-endian halfwords.
   void putHalves(std::uint32_t offset, std::initializer_list<std::uint32_t> halves);

   std::vector<std::byte> bytes = std::vector(kSize, std::byte{0xFF});
};

/// The header of a capability record, whose link is by default the address of the next record, 0 for none.
constexpr std::uint32_t recordHeader(std::uint32_t identifier, std::uint32_t link) { return identifier << 16 | link; }

} // namespace nSim
