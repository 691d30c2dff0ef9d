/*
 * Lays out a 4 KiB firmware image in `bytes`, which start as 0xFF, so places left unwritten keep
 * that value. The constructor writes the tags and the serial number, then a linked list of records
 * whose last link is 0, and then the configuration blocks that hold the addresses of the request
 * lines' programs. `putWords` and `putHalves` differ in byte order, and both overwrite what is
 * there.
 */
#include "hardware/tFirmwareRom.h"

#include "hardware/tDmaBoard.h"

#include <bit>

namespace nSim {
namespace {

constexpr std::uint32_t kSerialTag = 0x01000054, kListTag = 0x02000054;
constexpr std::uint32_t kSerialNumber = 4, kSecondTag = 8;

constexpr std::uint32_t kTailRecord = 2, kRomSizeRecord = 3, kSlotRecord = 0x4741;
constexpr std::uint32_t kTailRecordPlace = tFirmwareRom::kTail - 52, kSlotRecordPlace = tFirmwareRom::kList + 8;
constexpr std::uint32_t kSlotInChipWord = 0x401;

// The places are packed: the tail record fills the word at 0x7CC, right below the upper block at
// 0x7D0, and the lower block ends at 0x7FF, right before `kTail`.
constexpr std::uint32_t kLowerLinesBlock = tFirmwareRom::kTail - 0x10, kUpperLinesBlock = tFirmwareRom::kTail - 0x30;
constexpr std::uint32_t kDeviceAddressBlock = tFirmwareRom::kSize - 44;

/// Each request line has a configuration program of one word and an end mark.
constexpr std::uint32_t kPrograms = 0x200, kProgramSpacing = 0x10, kProgramEnd = 0x000000FF;

/// Describes a 32-bit register by the position of its first bit of interest.
constexpr std::uint32_t wordRegister(std::uint32_t firstBit) { return firstBit << 8 | 3; }

} // namespace

tFirmwareRom::tFirmwareRom(std::uint32_t serialNumber, bool hasSlot)
{
   putWords(0, {kSerialTag});
   putHalves(kSerialNumber, {serialNumber >> 16, serialNumber});
   putWords(kSecondTag, {kListTag, kList});

   // The size is stored as a power of two, 12 for 0x1000 bytes. Without a slot this record links
   // straight to the tail record.
   putWords(kList,
            {recordHeader(kRomSizeRecord, hasSlot ? kSlotRecordPlace : kTailRecordPlace), std::countr_zero(kSize)});
   if (hasSlot) {
      putWords(kSlotRecordPlace,
               {recordHeader(kSlotRecord, kTailRecordPlace), tDmaBoard::kSlotRegister, kSlotInChipWord});
   }
   putWords(kTailRecordPlace, {recordHeader(kTailRecord, 0)});

   for (std::uint32_t line = 0; line < tDmaBoard::kRequestLines; ++line) {
      std::uint32_t const block = line < 4 ? kLowerLinesBlock : kUpperLinesBlock;
      std::uint32_t const program = kPrograms + line * kProgramSpacing;
      putWords(program, {line + 1, kProgramEnd});
      putHalves(block + 2 * (line % 4), {program});
      putHalves(block + 8, {tDmaBoard::kEventStatus, tDmaBoard::kEventClear, wordRegister(tDmaBoard::kFirstEventBit),
                            wordRegister(tDmaBoard::kFirstEventBit)});
   }
   putHalves(kDeviceAddressBlock,
             {tDmaBoard::kAddressStatus, tDmaBoard::kAddressClear, 0, wordRegister(0), wordRegister(0), 0});
}

void tFirmwareRom::putWords(std::uint32_t offset, std::initializer_list<std::uint32_t> words)
{
   for (std::uint32_t const word : words) {
      storeLittleEndian(&bytes.at(offset), 4, word);
      offset += 4;
   }
}

void tFirmwareRom::putHalves(std::uint32_t offset, std::initializer_list<std::uint32_t> halves)
{
   // Only the low 16 bits of a value count, so the constructor can pass the whole serial number as
   // its own lower half.
   for (std::uint32_t const half : halves) {
      bytes.at(offset++) = std::byte(half >> 8);
      bytes.at(offset++) = std::byte(half);
   }
}

} // namespace nSim
