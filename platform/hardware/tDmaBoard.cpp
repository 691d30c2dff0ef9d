/*
 * Joins the DMA chip, its channels, the device's registers and the firmware ROM into one PCI
 * function. Accesses to the chip's range are split between common registers and channel blocks,
 * while the device window shows the ROM, the device or nothing, depending on the chip's window
 * registers. A VXI board has no separate chip window and finds the chip inside the device window.
 * Channels report their events back to the board, which merges all causes into a single interrupt
 * line.
 */
#include "hardware/tDmaBoard.h"

#include <algorithm>
#include <bit>

namespace nSim {
namespace {

constexpr unsigned kChipBar = 0, kDeviceBar = 1;

constexpr std::uint32_t kChipStatus = 0x20, kDeviceWindow = 0xC0, kRomWindow = 0xC4, kRomControl = 0xF4,
                        kIdentifier = 0x460, kReadCommand = 0x4F0;
constexpr std::uint32_t kInitialising = 0x4000, kWindowEnabled = 0x80, kRomSelected = 0x1, kReadCommandReady = 0x10000;
constexpr unsigned kChannelCountShift = 16;
constexpr std::uint32_t kOlderChipVariantBits = 0xFF0F, kOlderChipChannels = 2;

constexpr std::uint32_t kVxiWindowSize = 0x4000, kVxiChipOffset = 0x1800;
constexpr unsigned kVxiLockRegister = 0x40;
constexpr std::uint32_t kVxiLockBits = 0xFE, kVxiUnlocked = 0x35 << 1;

constexpr unsigned kOverrunShift = 4;

/// The upper four lines lie above the lower four and their overrun bits.
constexpr std::uint32_t eventBitOf(unsigned line)
{
   return 1u << (tDmaBoard::kFirstEventBit + line + (line < 4 ? 0 : kOverrunShift));
}

unsigned channelCountOf(tDmaBoardOptions const& options)
{
   // Ignores the variant bits, so each variant of the older chip has 2 channels whatever the
   // options ask for.
   return (options.chip & ~kOlderChipVariantBits) == kOlderChip ? kOlderChipChannels : options.channels;
}

} // namespace

tDmaBoard::tDmaBoard(tDmaBoardOptions const& options)
   : tPciFunction{options.identity}, rom{options.serialNumber, options.slot != 0},
     deviceRegisters(options.vxi ? kVxiWindowSize : tFirmwareRom::kSize), _vxi{options.vxi}
{
   if (!_vxi) addMemoryWindow(kChipBar, kChipSize, &_chipWindow);
   addMemoryWindow(kDeviceBar, deviceRegisters.size(), &_deviceWindow);
   unsigned const channels = channelCountOf(options);
   chipRegister(kIdentifier) = options.chip | channels << kChannelCountShift;
   chipRegister(kSlotRegister) = options.slot;
   // A channel's burst handler captures the channel's own address, so channels must stay where
   // they are created.
   for (unsigned number = 0; number < channels; ++number) _channels.emplace_back(*this, number);
}

void tDmaBoard::feed(unsigned line, std::uint32_t bytes)
{
   tHardwareScope const scope;
   requestLine(line).fed += bytes;
   // Offers the bytes to the channels in order of number. Only a running channel on this line
   // takes any, and what is left stays on the line.
   for (tChipChannel& each : _channels) each.takeFedBytes();
}

void tDmaBoard::injectEventOverrun(unsigned line)
{
   _eventStatus |= eventBitOf(line) | eventBitOf(line) << kOverrunShift;
   updateInterrupt();
}

void tDmaBoard::writeConfig(unsigned offset, unsigned size, std::uint32_t value)
{
   tPciFunction::writeConfig(offset, size, value);
   bool const unlocked = (peek(kVxiLockRegister) & kVxiLockBits) == kVxiUnlocked;
   if (_vxi && unlocked && offset == nConfig::kFirstBar) poke(offset, size, value);
}

void tDmaBoard::signalSelfConfig(unsigned line)
{
   std::uint32_t const event = eventBitOf(line);
   // An event that is still pending when it comes again also sets its overrun bit. The interrupt
   // is left to the channel, which updates it when its step is over.
   _eventStatus |= event | (_eventStatus & event) << kOverrunShift;
}

void tDmaBoard::updateInterrupt()
{
   // Worked out afresh from all sources, so clearing one cause lowers the line only if no other
   // remains. Whoever changes a source must call this afterwards.
   interrupt.set(_eventStatus != 0 || _addressStatus != 0 || loadLittleEndian(&deviceRegisters[kDoorbell], 4) != 0 ||
                 std::ranges::any_of(_channels, &tChipChannel::interrupting));
}

std::uint32_t tDmaBoard::_readChip(std::uint32_t offset, unsigned size)
{
   if (offset >= kFirstChannel) {
      tChipChannel* const owner = _channelAt(offset);
      // The remainder is the offset within the channel only while kFirstChannel is a multiple of
      // the block size. A channel that does not exist reads 0.
      return owner ? owner->read(offset % tChipChannel::kBlockSize, size) : 0;
   }
   tLane const lane{offset, size};
   std::uint32_t word = chipRegister(lane.reg);
   // Both flags are added to the answer alone; the stored registers do not change, and the busy
   // flag vanishes once its time is over.
   if (lane.reg == kChipStatus && now() < _busyUntil) word |= kInitialising;
   if (lane.reg == kReadCommand) word |= kReadCommandReady;
   if (onChipAccess) onChipAccess({offset, size, lane.of(word), false});
   return lane.of(word);
}

void tDmaBoard::_writeChip(std::uint32_t offset, unsigned size, std::uint32_t value)
{
   if (offset >= kFirstChannel) {
      if (tChipChannel* const owner = _channelAt(offset)) owner->write(offset % tChipChannel::kBlockSize, size, value);
      return;
   }
   if (onChipAccess) onChipAccess({offset, size, value});
   tLane const lane{offset, size};
   // The identifier is read-only, which keeps the channel count that the constructor put there.
   if (lane.reg != kIdentifier) chipRegister(lane.reg) = lane.into(chipRegister(lane.reg), value);
}

std::uint32_t tDmaBoard::_readDevice(std::uint32_t offset, unsigned size)
{
   if (_isChipInDeviceWindow(offset)) return _readChip(offset - kVxiChipOffset, size);
   // The ROM hides the device while it is selected, and reads beyond its end give all ones.
   if (_showsRom()) {
      std::uint32_t const value =
         offset + size <= rom.bytes.size() ? loadLittleEndian(&rom.bytes[offset], size) : allOnes(size);
      if (onRomAccess) onRomAccess({offset, size, value, false});
      return value;
   }
   if (!_showsDevice()) return allOnes(size);

   switch (offset) {
   // The live status is kept outside deviceRegisters, so it must be picked out before the default
   // case.
   case kEventStatus: return _eventStatus & allOnes(size);
   case kAddressStatus: return _addressStatus & allOnes(size);
   default: return loadLittleEndian(&deviceRegisters[offset], size);
   }
}

void tDmaBoard::_writeDevice(std::uint32_t offset, unsigned size, std::uint32_t value)
{
   if (_isChipInDeviceWindow(offset)) return _writeChip(offset - kVxiChipOffset, size, value);
   if (_showsRom()) {
      if (onRomAccess) onRomAccess({offset, size, value});
      // The ROM takes single bytes only; wider writes are reported to onRomAccess and then
      // dropped.
      if (size == 1 && offset < rom.bytes.size()) rom.bytes[offset] = std::byte(value);
      return;
   }
   if (!_showsDevice()) return;

   switch (offset) {
   // Ones in the value clear their bits, so events that the writer did not name stay pending.
   case kEventClear: _eventStatus &= ~value; break;
   case kAddressClear: _addressStatus &= ~value; break;
   default: storeLittleEndian(&deviceRegisters[offset], size, value);
   }
   // Also needed for the default case, since a write to the doorbell raises or lowers the
   // interrupt.
   updateInterrupt();
}

tChipChannel* tDmaBoard::_channelAt(std::uint32_t offset)
{
   std::uint32_t const number = (offset - kFirstChannel) / tChipChannel::kBlockSize;
   return number < _channels.size() ? &_channels[number] : nullptr;
}

bool tDmaBoard::_isChipInDeviceWindow(std::uint32_t offset) const
{
   // Offsets below the chip wrap to large numbers and fail the same comparison.
   return _vxi && offset - kVxiChipOffset < kChipSize;
}

bool tDmaBoard::_showsRom()
{
   // A window of 0x4000 bytes gives 14 - 1 = 13. The size must be a power of two for this to
   // describe it.
   std::uint32_t const sizeCode = std::countr_zero(deviceRegisters.size()) - 1;
   return (chipRegister(kRomControl) & kRomSelected) &&
          chipRegister(kRomWindow) == (windowAddress(kDeviceBar) | kWindowEnabled | sizeCode);
}

bool tDmaBoard::_showsDevice() { return _vxi || (chipRegister(kDeviceWindow) & kWindowEnabled); }

} // namespace nSim
