/*
 * Models a function's configuration space beside a mask of the bits that the processor may change,
 * and lets that space decide which windows answer. Processor writes pass through the mask in
 * `writeConfig` and end in `poke`, the hardware's unmasked path, which also brings the decoding of
 * memory windows up to date. Port windows keep no such state: each port access looks up the range
 * and tests the registers anew. The methods that add a window settle its address before they
 * preset the base-address register, since decoding compares the two.
 */
#include "hardware/tPciFunction.h"

#include "hardware/tPciBus.h"

namespace nSim {

using namespace nConfig;

namespace {

constexpr std::uint32_t kCommandBits = 0x07FF;
constexpr unsigned kCacheLineSizeAndLatency = 0x0C;
constexpr std::uint32_t kClassPciBridge = 0x0604;

constexpr unsigned offsetOfBar(unsigned bar) { return kFirstBar + 4 * bar; }

} // namespace

tPciFunction::tPciFunction(tPciIdentity const& identity) : interrupt{identity.interruptLine}
{
   poke(kVendor, 2, identity.vendor);
   poke(kDevice, 2, identity.device);
   poke(kCommand, 2, kDecodeIo | kDecodeMemory | kBusMaster);
   poke(kRevision, 1, identity.revision);
   poke(kSubsystemVendor, 2, identity.subsystemVendor);
   poke(kSubsystemDevice, 2, identity.subsystemDevice);
   poke(kInterruptLine, 1, identity.interruptLine);
   poke(kInterruptPin, 1, identity.interruptLine != 0);

   // The masks start at zero, so the identity and other header registers not opened here or by
   // `presetBar` are read-only for the processor.
   _allowWrites(kCommand, 2, kCommandBits);
   _allowWrites(kCacheLineSizeAndLatency, 2, allOnes(2));
   _allowWrites(kInterruptLine, 1, allOnes(1));
   std::fill(_writable.begin() + kDeviceSpecific, _writable.end(), std::byte{0xFF});
}

std::uint32_t tPciFunction::addMemoryWindow(unsigned bar, std::uint32_t size, iRegisters* registers,
                                            std::uint32_t typeBits)
{
   _bars[bar].memory = std::make_unique<tMemoryWindow>(size, registers);
   _bars[bar].address = _bars[bar].memory->base;
   presetBar(bar, _bars[bar].address | typeBits, size);
   return _bars[bar].address;
}

std::uint32_t tPciFunction::addIoWindow(unsigned bar, std::uint32_t size, iRegisters* registers)
{
   _bars[bar].address = pciBus().assignPorts(size);
   // The storage is sized even when `registers` take the accesses, because `_barOfPort` gets the
   // window's length from it.
   _bars[bar].ports.resize(size);
   _bars[bar].portRegisters = registers;
   presetBar(bar, _bars[bar].address | kBarIo, size);
   return _bars[bar].address;
}

void tPciFunction::presetBar(unsigned bar, std::uint64_t value, std::uint64_t size)
{
   bool const isIo = value & kBarIo;
   // Address bits below the size stay read-only, which lets the processor size a window: with
   // 0x1000 bytes of memory, writing all ones reads back as 0xFFFFF000 plus the type bits.
   std::uint64_t const addressBits = ~(size - 1) & ~std::uint64_t{isIo ? kBarIoTypeBits : kBarMemoryTypeBits};
   poke(offsetOfBar(bar), 4, value);
   _allowWrites(offsetOfBar(bar), 4, addressBits);
   if (isIo || !(value & kBar64Bit) || bar + 1 == kBarCount) return;

   poke(offsetOfBar(bar + 1), 4, value >> 32);
   _allowWrites(offsetOfBar(bar + 1), 4, addressBits >> 32);
}

unsigned tPciFunction::addCapability(std::uint8_t id, std::initializer_list<std::uint32_t> words,
                                     std::uint16_t upperHalf)
{
   unsigned const offset = _nextCapability;
   poke(kStatus, 2, peek(kStatus, 2) | kHasCapabilities);
   poke(_lastCapabilityLink, 1, offset);
   // The second byte, the link, is 0 and so ends the list until the next call fills it in. With
   // two words, the first capability takes 0x50 to 0x5B and the next starts at 0x5C.
   poke(offset, 4, id | std::uint32_t{upperHalf} << 16);
   for (std::uint32_t const word : words) poke(_nextCapability += 4, 4, word);

   _nextCapability += 4;
   _lastCapabilityLink = offset + 1;
   return offset;
}

std::span<std::byte> tPciFunction::windowBytes(unsigned bar)
{
   tBar& window = _bars[bar];
   return window.memory ? std::span{pointerTo(window.address), window.memory->size} : window.ports;
}

void tPciFunction::poke(unsigned offset, unsigned size, std::uint32_t value)
{
   storeLittleEndian(&_config[offset], size, value);
   // Any write may have touched the command register or a base-address register, so every memory
   // window is tested again.
   for (unsigned bar = 0; bar < kBarCount; ++bar) {
      if (_bars[bar].memory) _bars[bar].memory->decoding = _decodes(bar, kDecodeMemory);
   }
}

std::uint32_t tPciFunction::readConfig(unsigned offset, unsigned size)
{
   if (onConfigAccess) onConfigAccess(offset, std::nullopt);
   return peek(offset, size);
}

void tPciFunction::writeConfig(unsigned offset, unsigned size, std::uint32_t value)
{
   if (onConfigAccess) onConfigAccess(offset, value);
   // With 0x0007 in the command register, a write of 0xFFFF leaves 0x07FF, though `onConfigAccess`
   // has been told the full value.
   std::uint32_t const writable = loadLittleEndian(&_writable[offset], size);
   poke(offset, size, (peek(offset, size) & ~writable) | (value & writable));
}

std::optional<std::uint32_t> tPciFunction::readPort(std::uint32_t port, unsigned size)
{
   tBar const* const bar = _barOfPort(port, size);
   if (!bar) return std::nullopt;
   std::uint32_t const offset = port - bar->address;
   return bar->portRegisters ? bar->portRegisters->read(offset, size) : loadLittleEndian(&bar->ports[offset], size);
}

bool tPciFunction::writePort(std::uint32_t port, unsigned size, std::uint32_t value)
{
   tBar* const bar = _barOfPort(port, size);
   if (!bar) return false;
   std::uint32_t const offset = port - bar->address;
   bar->portRegisters ? bar->portRegisters->write(offset, size, value)
                      : storeLittleEndian(&bar->ports[offset], size, value);
   return true;
}

void tPciFunction::_allowWrites(unsigned offset, unsigned size, std::uint32_t mask)
{
   storeLittleEndian(&_writable[offset], size, mask);
}

/// A window cannot move, so it also falls silent while its register holds another address.
bool tPciFunction::_decodes(unsigned bar, std::uint32_t commandBit) const
{
   std::uint32_t const typeBits = commandBit == kDecodeIo ? kBarIoTypeBits : kBarMemoryTypeBits;
   return (peek(kCommand, 2) & commandBit) && (peek(offsetOfBar(bar)) & ~typeBits) == _bars[bar].address;
}

tPciFunction::tBar* tPciFunction::_barOfPort(std::uint32_t port, unsigned size)
{
   for (unsigned bar = 0; bar < kBarCount; ++bar) {
      // A port below the window wraps to a large offset, and the 64-bit sum keeps it large: one
      // byte at 0x0FFF against a window at 0x1000 gives 0x100000000, not 0. An access that runs
      // past the end is not inside either, nor is one tested against a register without ports.
      bool const inside = std::uint64_t{port - _bars[bar].address} + size <= _bars[bar].ports.size();
      if (inside && _decodes(bar, kDecodeIo)) return &_bars[bar];
   }
   return nullptr;
}

tPciBridge::tPciBridge(std::uint8_t primaryBus, std::uint8_t secondaryBus, tPciIdentity const& identity)
   : tPciFunction{identity}
{
   poke(kClass, 2, kClassPciBridge);
   poke(kHeaderType, 1, kHeaderBridge);
   // The bus numbers lie where an ordinary function has its third base-address register, so only
   // registers 0 and 1 are free for a bridge's windows.
   poke(kPrimaryBus, 1, primaryBus);
   poke(kSecondaryBus, 1, secondaryBus);
   poke(kSubordinateBus, 1, secondaryBus);
   // Clears both subsystem numbers that the base constructor wrote, as a bridge's header uses
   // these four bytes for something else.
   poke(kSubsystemVendor, 4, 0);
}

} // namespace nSim
