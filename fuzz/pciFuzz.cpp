// The input damages the configuration spaces, firmware and chip registers of a working machine. Each request for a bus
// object may succeed or fail, but must do so cleanly. The load must succeed, with the one board that is not damaged
// in the tree: one odd function never hides the others.
//
// Its first byte chooses the class and the chip of the DMA board. Each eight bytes after that are one `tDamage`.
#include "fuzzTarget.h"
#include "hardware/tBusInterfaceBoard.h"
#include "support/dmaBoards.h"

#include <qvzor/byteOrder.h>

using namespace nSim;

namespace {

constexpr tDevEnumeratedAttributes kClasses[] = {kDeviceClassDAQ, kDeviceClassVXI, kDeviceClassPwog, kCodeUnknown};
constexpr u32 kChips[] = {kNewerChipB, kOlderChip, kNewerChipA, kNewerChipD};

constexpr u32 kChipRegistersSize = 0x500;
constexpr u32 kLargestWindowExponent = 24;

/// The stand-in puts neither memory nor windows at or above this address.
constexpr u32 kVacantAddresses = 0xF0000000;

struct tDamage {
   static constexpr std::size_t kSize = 8;

   enum tPlace {
      kConfigByte,
      kConfigWord,
      kConfigToItsEnd,
      kWindowSize,
      kRomWord,
      kRomToItsEnd,
      kDmaChipRegister,
      kInterfaceChipRegister,
      kInterfaceStoreWord,
      kPlaceCount
   };

   explicit tDamage(char const* bytes)
      : place{tPlace(u8(bytes[0]) % kPlaceCount)}, function{u8(bytes[1])}, offset{loadLittleEndian<u16>(bytes + 2)},
        value{loadLittleEndian<u32>(bytes + 4)}
   {}

   u32 wordWithin(u32 size) const { return offset % size & ~3u; }

   tPlace place;
   u8 function;
   u32 offset;
   u32 value;
};

/// Where the board that no damage reaches sits.
constexpr tPciAddress kSoundBoard{0, 5, 0};

/// Both of the maker's boards, two bridges in a row, and a device with two functions and every kind of window. Beside
/// them a plain board, which keeps its configuration space.
class tHardware {
public:
   explicit tHardware(tDmaBoardOptions const& options)
      : _dma{pciBus().add<tDmaBoard>({1, 0, 0}, options)}, _interface{pciBus().add<tBusInterfaceBoard>({2, 0, 0})}
   {
      pciBus().add(kSoundBoard, {.interruptLine = 9}).addMemoryWindow(0, 0x1000);

      tPciFunction& plain = pciBus().add({0, 3, 0}, {.interruptLine = 10});
      plain.addMemoryWindow(0, 0x1000);
      plain.addIoWindow(1, 0x100);
      plain.addMemoryWindow(2, 0x1000, nullptr, nConfig::kBar64Bit);

      _functions = {&_dma,
                    &_interface,
                    &plain,
                    &pciBus().add({0, 3, 1}, {}),
                    &pciBus().add<tPciBridge>({0, 2, 0}, 0, 1),
                    &pciBus().add<tPciBridge>({1, 1, 0}, 1, 2)};
   }

   void inflict(tDamage const& damage)
   {
      tPciFunction& function = *_functions[damage.function % _functions.size()];
      constexpr u32 kConfigSize = tPciFunction::kConfigSize;

      switch (damage.place) {
      case tDamage::kConfigByte: return function.poke(damage.offset % kConfigSize, 1, damage.value);
      case tDamage::kConfigWord: return function.poke(damage.wordWithin(kConfigSize), 4, damage.value);
      case tDamage::kConfigToItsEnd:
         for (u32 at = damage.wordWithin(kConfigSize); at < kConfigSize; at += 4) function.poke(at, 4, damage.value);
         return;
      case tDamage::kWindowSize: {
         u32 const bar = damage.offset % tPciFunction::kBarCount;
         return function.presetBar(bar, function.peek(offsetOf(bar)), 1u << damage.value % kLargestWindowExponent);
      }
      case tDamage::kRomWord: return _dma.rom.putWords(damage.wordWithin(tFirmwareRom::kSize), {damage.value});
      case tDamage::kRomToItsEnd:
         for (u32 at = damage.wordWithin(tFirmwareRom::kSize); at < tFirmwareRom::kSize; at += 4)
            _dma.rom.putWords(at, {damage.value});
         return;
      case tDamage::kDmaChipRegister: _dma.chipRegister(damage.wordWithin(kChipRegistersSize)) = damage.value; return;
      case tDamage::kInterfaceChipRegister:
         _interface.chipRegister(damage.wordWithin(tBusInterfaceBoard::kPortOffset)) = damage.value;
         return;
      default: return _interface.putWords(damage.offset & ~3u, {damage.value});
      }
   }

   /// A window that firmware has laid over memory would have any software overwrite that memory.
   void keepWindowsOffMemory()
   {
      for (tPciFunction* const function : _functions) {
         for (u32 bar = 0; bar < tPciFunction::kBarCount; ++bar) {
            u32 const value = function->peek(offsetOf(bar));
            u32 const address = value & ~nConfig::kBarMemoryTypeBits;
            if (!(value & nConfig::kBarIo) && address != 0 && address != function->windowAddress(bar))
               function->poke(offsetOf(bar), 4, value | kVacantAddresses);
         }
      }
   }

private:
   static u32 offsetOf(u32 bar) { return nConfig::kFirstBar + 4 * bar; }

   tDmaBoard& _dma;
   tBusInterfaceBoard& _interface;
   std::vector<tPciFunction*> _functions;
};

void requestBusObject(iDevice& device)
{
   tStatus status;
   iBus* bus = device.newBusObject(status);
   require(status.failed() == !bus, "the bus object disagrees with the status " + std::to_string(status.code()));
   if (!bus) return;

   u8 lastBytes[4];
   u32 size = sizeof lastBytes;
   bus->get(bus->get(kBusAttributeFirmwareSize, nullptr) - size, lastBytes, size, nullptr);

   if (iDMAChannel* channel = bus->reserveDMAResources(nullptr)) bus->relinquishDMAResources(channel, nullptr);
   device.deleteBusObject(bus, nullptr);
}

} // namespace

void exercise(tMachine& machine, std::string_view input)
{
   if (input.empty()) return;
   u8 const choice = input.front();
   auto const deviceClass = kClasses[choice % std::size(kClasses)];
   u32 const chip = kChips[choice / std::size(kClasses) % std::size(kChips)];

   writeDmaBoardInf(machine,
                    {{"DeviceClass", deviceClass}, {"GeographicAddressInHardware", 1}, {"ELC", 1}, {"DAR", 1}});
   tHardware hardware{{.chip = chip, .slot = 5, .vxi = deviceClass == kDeviceClassVXI}};
   for (input.remove_prefix(1); input.size() >= tDamage::kSize; input.remove_prefix(tDamage::kSize))
      hardware.inflict(tDamage{input.data()});
   hardware.keepWindowsOffMemory();

   require(machine.attach(), "the module did not load");
   require(deviceAt(kSoundBoard) != nullptr, "the board that nothing damaged is not in the tree");
   for (iDevice* const device :
        iDeviceTree::getDeviceTree()->findDeviceObjects(iDeviceTree::kFindDescendants, nullptr, nullptr, nullptr))
      requestBusObject(*device);
}
