#pragma once

#include "hardware/tChipChannel.h"
#include "hardware/tFirmwareRom.h"
#include "hardware/tPciFunction.h"

#include <deque>

namespace nSim {

/// The module uses the chip and the firmware only on a board of this vendor, and then as the class in its INF entry
/// says. On a board of any other vendor it finds no DMA channels, and the serial number reads 0.
inline constexpr std::uint16_t kMakerVendor = 0x5A4F;

/// Identifiers, without the channel count. The newer chip has four revisions, of which the second has eight lines.
/// The older chip has two channels, and options in bits 8 to 15 of its identifier.
inline constexpr std::uint32_t kOlderChip = 0x6B000010;
inline constexpr std::uint32_t kNewerChipA = 0x6D00C120, kNewerChipB = 0x6D00C130, kNewerChipC = 0x6D00C140,
                               kNewerChipD = 0x6D00C150;

/// What a board is. Each field may be left at its default.
struct tDmaBoardOptions {
   /// The vendor and device that an INF file matches, and the interrupt line, which boards may share; a line of 0
   /// leaves the function without one. The default is the maker's product 0x2001 on line 11. Keep kMakerVendor
   /// for a board whose chip the module is to use.
   tPciIdentity identity{.vendor = kMakerVendor, .device = 0x2001, .interruptLine = 11};

   /// One of the identifiers above: the chip generation, and the newer chip's revision. The default is kNewerChipB.
   std::uint32_t chip = kNewerChipB;

   /// The DMA channels, which the chip's identifier reports; the default is 4. The newer chip takes 1 to 8. A
   /// channel serves request lines 0 to 3, or 4 to 7 once `tChipChannel::usesUpperRequestLines` wires it to them, and
   /// only kNewerChipB has those four. The older chip has its two channels, whatever this says.
   unsigned channels = 4;

   /// The serial number in the firmware; the default is 0x00C0FFEE.
   std::uint32_t serialNumber = 0x00C0FFEE;

   /// Other than 0 (the default), the slot that the chip shows in kSlotRegister and the firmware says it shows.
   std::uint32_t slot = 0;

   /// The VXI form has nothing behind register 0, and the chip inside the window of register 1. The default is PCI.
   bool vxi = false;
};

/// A board with the DMA-controller chip behind base-address register 0, and behind register 1 either its firmware
/// or the registers of its device, as the chip's window registers select.
class tDmaBoard : public tPciFunction {
public:
   static constexpr unsigned kRequestLines = 8;
   static constexpr std::uint32_t kSlotRegister = 0x40;

   // The device's registers with side effects. All others are plain storage.

   /// Self-configuration events, a bit for each request line and four places up a bit for its overrun.
   static constexpr std::uint32_t kEventStatus = 0x100, kEventClear = 0x104, kFirstEventBit = 2;

   /// A bit for each channel whose device address has changed its top bit as the channel counted.
   static constexpr std::uint32_t kAddressStatus = 0x108, kAddressClear = 0x10C;

   /// An interrupt that software asks for: the line is raised while this register is not 0.
   static constexpr std::uint32_t kDoorbell = 0x110;

   explicit tDmaBoard(tDmaBoardOptions const& options = {});

   tChipChannel& channel(unsigned number) { return _channels.at(number); }
   tRequestLine& requestLine(unsigned number) { return _requestLines.at(number); }

   /// Lets the device on a line give or take that many more bytes, besides those of its pace: at once, or when a
   /// channel next can. Any task may call, at any time.
   void feed(unsigned line, std::uint32_t bytes);

   /// One of the chip's global registers, to inspect or preset.
   std::uint32_t& chipRegister(std::uint32_t offset) { return _chipRegisters.at(offset / 4); }

   /// Keeps the chip's initialising bit set for that long from now.
   void stayBusyFor(tDuration duration) { _busyUntil = now() + duration; }

   void injectEventOverrun(unsigned line);

   void writeConfig(unsigned offset, unsigned size, std::uint32_t value) override;

   tFirmwareRom rom;
   std::vector<std::byte> deviceRegisters;

   /// Told of every access to the chip's global registers.
   std::function<void(tAccess const&)> onChipAccess;

   /// Told of every access to the firmware.
   std::function<void(tAccess const&)> onRomAccess;

   // For the channels.
   void signalSelfConfig(unsigned line);
   void signalDeviceAddress(unsigned channel) { _addressStatus |= 1u << channel; }

   /// Sets `interrupt` from the board's own causes. A derived board raises causes of its own on a second pin.
   void updateInterrupt();

private:
   static constexpr std::uint32_t kChipSize = 0x1000, kFirstChannel = 0x500;

   /// Passes a window's accesses to two functions of the board.
   template <auto kRead, auto kWrite>
   struct tWindow final : iRegisters {
      explicit tWindow(tDmaBoard& owner) : board{owner} {}
      std::uint32_t read(std::uint32_t offset, unsigned size) override { return (board.*kRead)(offset, size); }
      void write(std::uint32_t offset, unsigned size, std::uint32_t value) override
      {
         (board.*kWrite)(offset, size, value);
      }
      tDmaBoard& board;
   };

   std::uint32_t _readChip(std::uint32_t offset, unsigned size);
   void _writeChip(std::uint32_t offset, unsigned size, std::uint32_t value);
   std::uint32_t _readDevice(std::uint32_t offset, unsigned size);
   void _writeDevice(std::uint32_t offset, unsigned size, std::uint32_t value);

   tChipChannel* _channelAt(std::uint32_t offset);
   bool _isChipInDeviceWindow(std::uint32_t offset) const;
   bool _showsRom();
   bool _showsDevice();

   bool const _vxi;
   std::array<std::uint32_t, kFirstChannel / 4> _chipRegisters{};
   std::array<tRequestLine, kRequestLines> _requestLines;
   std::deque<tChipChannel> _channels;
   tDuration _busyUntil{};
   std::uint32_t _eventStatus = 0;
   std::uint32_t _addressStatus = 0;
   tWindow<&tDmaBoard::_readChip, &tDmaBoard::_writeChip> _chipWindow{*this};
   tWindow<&tDmaBoard::_readDevice, &tDmaBoard::_writeDevice> _deviceWindow{*this};
};

} // namespace nSim
