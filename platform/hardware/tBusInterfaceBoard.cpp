/*
 * Models a bus-interface chip as an array of registers plus a sparse store of words keyed by
 * address. The store is seen only through a port inside the register window: a client writes the
 * page register, sets the enable bit of the port register, and reads the port's range. The
 * constructor fills in the identity registers and a first record list.
 */
#include "hardware/tBusInterfaceBoard.h"

#include "hardware/tDmaBoard.h"

#include <bit>

namespace nSim {
namespace {

constexpr std::uint16_t kProduct = 0x7E51;
constexpr std::uint32_t kSignatureValue = 0xC0107AD0, kVersionValue = 2, kBuildValue = 0x01000000, kReady = 2;
constexpr std::uint32_t kPortEnabled = 0x80;

constexpr std::uint8_t kExpressCapability = 0x10;
constexpr std::uint32_t kOneLaneAtFirstSpeed = 0x11;

/// The store's header points to a word that selects one of two list pointers; here the first.
constexpr std::uint32_t kSelectorPointer = 0x0C, kSelector = 0x20;
constexpr std::uint32_t kSerialRecord = 4;

} // namespace

tBusInterfaceBoard::tBusInterfaceBoard(std::uint64_t serialNumber)
   : tPciFunction{{.vendor = kMakerVendor, .device = kProduct}}
{
   addMemoryWindow(0, kWindowSize, this);
   addCapability(kExpressCapability, {0, 0, kOneLaneAtFirstSpeed, kOneLaneAtFirstSpeed << 16});

   chipRegister(kSignature) = kSignatureValue;
   chipRegister(kVersion) = kVersionValue;
   chipRegister(kBuild) = kBuildValue;
   chipRegister(kState) = kReady;
   // Gives 0x400 | 8 = 0x408, the exponent standing for 0x100 bytes. The enable bit is clear, so
   // the port starts closed.
   chipRegister(kPortWindow) = kPortOffset | std::countr_zero(kPortSize);

   // Puts 0x20 at 0x0C and the list's address at 0x10. The selector word at 0x20 is not stored, so
   // it reads 0.
   putWords(kSelectorPointer, {kSelector, kList});
   putWords(kList, {recordHeader(kSerialRecord, 0), std::uint32_t(serialNumber), std::uint32_t(serialNumber >> 32)});
}

void tBusInterfaceBoard::putWords(std::uint32_t address, std::initializer_list<std::uint32_t> words)
{
   for (std::uint32_t const word : words) {
      _store[address] = word;
      address += 4;
   }
}

std::uint32_t tBusInterfaceBoard::read(std::uint32_t offset, unsigned size)
{
   // A read within a word is shifted down: one byte at 0x59 is bits 8 to 15 of the word at 0x58.
   return _wordAt(offset & ~3u) >> 8 * (offset & 3) & allOnes(size);
}

void tBusInterfaceBoard::write(std::uint32_t offset, unsigned size, std::uint32_t value)
{
   if (size != 4) return;
   if (offset == kPage) chipRegister(kPage) = value;
   // Only the enable bit can change; the port's place and size keep their values.
   if (offset == kPortWindow) chipRegister(offset) = (chipRegister(offset) & ~kPortEnabled) | (value & kPortEnabled);
}

std::uint32_t tBusInterfaceBoard::_wordAt(std::uint32_t offset)
{
   // An offset below the port wraps to a huge number, so one comparison checks both ends. With
   // page 0x100, offset 0x404 reads the store at 0x104.
   if (offset - kPortOffset < kPortSize && (chipRegister(kPortWindow) & kPortEnabled)) {
      auto const word = _store.find(chipRegister(kPage) + offset - kPortOffset);
      return word == _store.end() ? 0 : word->second;
   }
   return offset == kState && now() < _busyUntil ? 0 : chipRegister(offset);
}

} // namespace nSim
