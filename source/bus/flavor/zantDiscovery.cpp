// What the PCI flavour learns of the DMA-controller chip's channels, and the channel objects that it makes of it.
#include "bus/flavor/tBusFlavorPCI.h"
#include "bus/flavor/tZantChip.h"

#include <qvzor/byteOrder.h>
#include <qvzor/core/tDevice.h>
#include <qvzor/core/tMiniZANTChannel.h>
#include <qvzor/core/tZANTChannel.h>

#include <algorithm>
#include <memory>

namespace {

/// By tZantFlavor.
constexpr u32 kRequestLineCount[] = {0, 2, 4, 8, 4, 4};

/// The first values of the read-command register.
constexpr u32 kReadCommandPlain = 0x080;
constexpr u32 kReadCommandWithBusOptions = 0x480;

// The firmware's tables are of big-endian halfwords. A register's format word tells the first bit of its events.
constexpr tField kFirstEventBit{.shift = 8, .bits = 5};

/// Each table begins with the block offsets of four request lines; only the first goes on to describe the registers.
namespace nELCTable {
constexpr u32 kFirstBeforeTail = 0x10;
constexpr u32 kSecondBeforeTail = 0x30;
constexpr u32 kSize = 16;
constexpr u32 kLines = 4;
constexpr u32 kStatusOffset = 8, kClearOffset = 10, kStatusFormat = 12, kClearFormat = 14;
} // namespace nELCTable

namespace nDARTable {
constexpr u32 kBeforeRomEnd = 44;
constexpr u32 kSize = 12;
constexpr u32 kStatusOffset = 0, kClearOffset = 2, kStatusFormat = 6, kClearFormat = 8;
} // namespace nDARTable

/// The first byte of the last word of an ELC block.
constexpr u8 kELCBlockEnd = 0xFF;

u32 halfwordAt(u8 const* table, u32 offset) { return loadBigEndian<u16>(table + offset); }

/// 0 for a bit beyond the register.
u32 eventBit(u32 format, u32 index) { return u32(std::uint64_t{1} << (kFirstEventBit.of(format) + index)); }

} // namespace

tZantFlavor tBusFlavorPCI::_getZantFlavor(i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return kZantFlavorUnknown;

   std::unique_ptr<iBusAccessor> const memory{createDeviceAccessor(_bus, kBusWindowMemory)};
   tZantChip const chip = _locateZant(memory.get(), status);
   return status.failed() ? kZantFlavorUnknown : zantFlavorOf(chip.read(nZantRegister::kChipID, status));
}

void tBusFlavorPCI::_discoverZantChannels(iBusAccessor* memory, i32* callerStatus)
{
   tStatus status{callerStatus};
   u32 const features = _device->get(kDevDMAFeatures, status);
   _elcFlags = features & nDMAFeature::kELC ? features & (nDMAFeature::kELC | nDMAFeature::kELCCaching) : 0;
   _darFlag = features & nDMAFeature::kDAR;

   tZantChip const chip = _locateZant(memory, status);
   if (status.failed()) return;

   // Counting the channels reads the identifier as data; naming the chip's flavour reads it as a register.
   u32 const chipID = chip.memory().read32(chip.addressOf(nZantRegister::kChipID), kBusTransferDataRead, *status);
   u32 const lineCount = kRequestLineCount[zantFlavorOf(chipID)];

   // Each channel is reserved with a request line of its own, in its bank, so a driver is told of no more channels
   // than the chip has lines.
   u32 const channelCount = std::min(nChipID::kChannelCount.of(chipID), lineCount);
   if (_darFlag && channelCount != 0) _readDARTable(channelCount, status);
   _publishResources(kDevDMAChannels, channelCount, status);
   if (status.failed()) return;

   bool const hasBusOptions = chip.read(nZantRegister::kBusOptions, status) != 0;
   chip.write(nZantRegister::kReadCommand, hasBusOptions ? kReadCommandWithBusOptions : kReadCommandPlain, status);

   for (u32 line = 0; _elcFlags && line < lineCount; ++line) _readELCLine(line, status);
   _publishResources(kDevDMARequests, lineCount, status);
}

void tBusFlavorPCI::_publishResources(tDevAttributeSignal list, u32 count, i32* callerStatus)
{
   tStatus status{callerStatus};
   tSSVector<tDevSignal> signals(count);
   for (u32 number = 0; number < count; ++number) signals.push_back({.kind = kSignalAssigned, .number = number});

   if (signals.failed()) status.set(kStatusMemoryFull);
   _device->set(list, signals, status);
}

void tBusFlavorPCI::_readDARTable(u32 channelCount, i32* callerStatus)
{
   using namespace nDARTable;

   tStatus status{callerStatus};
   u8 table[kSize];
   _readFirmware(getRomSize(status) - kBeforeRomEnd, table, sizeof table, status);
   if (status.failed()) return;

   if (!_darTable) _darTable = new (kMemFixedManager | kMemNonPaged) tDARDescriptor[kMostDARChannels]{};
   if (!_darTable) return status.set(kStatusMemoryFull);

   for (u32 channel = 0; channel < std::min(channelCount, kMostDARChannels); ++channel) {
      tDARDescriptor& words = _darTable[channel];
      words[kDARStatusOffset] = halfwordAt(table, kStatusOffset);
      words[kDARStatusFormat] = halfwordAt(table, kStatusFormat);
      words[kDARClearOffset] = halfwordAt(table, kClearOffset);
      words[kDARClearFormat] = halfwordAt(table, kClearFormat);
      words[kDAREventBits] = eventBit(words[kDARStatusFormat], channel);
      words[kDARClearBits] = eventBit(words[kDARClearFormat], channel);
   }
}

void tBusFlavorPCI::_readELCLine(u32 line, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;

   // Firmware that cannot tell one line's event costs only that line, which then has no ELC. Memory that runs out costs
   // the bus object.
   i32 lineStatus = kStatusSuccess;
   _readELCWords(line, &lineStatus);
   if (lineStatus >= 0) return status.set(lineStatus);

   _elcWords[line] = {};
   _elcWords[line][kELCBlockOffset] = kNoELCBlock;
   if (lineStatus == kStatusMemoryFull) status.set(lineStatus);
}

void tBusFlavorPCI::_readELCWords(u32 line, i32* callerStatus)
{
   using namespace nELCTable;

   tStatus status{callerStatus};
   bool const inSecondTable = line >= kLines;
   u32 const tail = getZANTConfigurationTail(status);
   u8 first[kSize];
   u8 second[kSize];
   _readFirmware(tail - kFirstBeforeTail, first, sizeof first, status);
   if (inSecondTable) _readFirmware(tail - kSecondBeforeTail, second, sizeof second, status);
   if (status.failed()) return;

   // In both registers the event bits of each four lines are followed by their error bits.
   u32 const index = inSecondTable ? line + kLines : line;
   tELCDescriptor& words = _elcWords[line];
   words[kELCStatusOffset] = halfwordAt(first, kStatusOffset);
   words[kELCStatusFormat] = halfwordAt(first, kStatusFormat);
   words[kELCClearOffset] = halfwordAt(first, kClearOffset);
   words[kELCClearFormat] = halfwordAt(first, kClearFormat);
   words[kELCEventBits] = eventBit(words[kELCStatusFormat], index);
   words[kELCErrorBits] = words[kELCEventBits] << kLines;
   words[kELCClearEventBits] = eventBit(words[kELCClearFormat], index);
   words[kELCClearErrorBits] = words[kELCClearEventBits] << kLines;
   words[kELCBlockOffset] = halfwordAt(inSecondTable ? second : first, line % kLines * sizeof(u16));
   if (words[kELCBlockOffset] == kNoELCBlock) return;

   words[kELCFlags] = nDMAFeature::kELC;
   if (!_elcBlocks[line]) _elcBlocks[line] = _readELCBlock(words[kELCBlockOffset], status);
}

u32* tBusFlavorPCI::_readELCBlock(u32 offset, i32* callerStatus)
{
   tStatus status{callerStatus};
   u32 const romSize = getRomSize(status);

   u32 wordCount = 0;
   u8 word[sizeof(u32)] = {};
   while (word[0] != kELCBlockEnd) {
      u32 const position = offset + wordCount++ * sizeof word;
      if (position + sizeof word > romSize) status.set(kStatusHardwareFault);
      _readFirmware(position, word, sizeof word, status);
      if (status.failed()) return nullptr;
   }

   std::unique_ptr<u32[]> block{new (kMemOwnHeap | kMemContiguous, status) u32[wordCount]};
   _readFirmware(offset, block.get(), wordCount * sizeof(u32), status);
   if (status.failed()) return nullptr;

   for (u32 i = 0; i < wordCount; ++i) block[i] = loadLittleEndian<u32>(&block[i]);
   return block.release();
}

u32* tBusFlavorPCI::_getELCPointer(u32 line) const { return line < kMostRequestLines ? _elcBlocks[line] : nullptr; }

u32 tBusFlavorPCI::_getELCWord(u32 line, u32 word) const
{
   return line < kMostRequestLines && word < kELCWordCount ? _elcWords[line][word] : 0;
}

u32 tBusFlavorPCI::_getDARWord(u32 channel, u32 word) const
{
   return _darTable && channel < kMostDARChannels && word < kDARWordCount ? _darTable[channel][word] : 0;
}

iDMAChannel* tBusFlavorPCI::createDMAChannel(u32 request, u32 channel)
{
   tStatus status;
   if (!(_device->get(kDevDMAFeatures, status) & nDMAFeature::kEnabled)) return nullptr;

   tPIMMheapReference& heap = _getBusManagerHeap();
   iDMAChannel* made = nullptr;
   switch (_getZantFlavor(status)) {
   case kZantFlavorUnknown: break;
   case kZantFlavorOlder:
      made = new (heap, kPIMMZeroFill) tZANTChannel{_bus, channel, request, _elcFlags, _darFlag, status};
      break;
   default: made = new (heap, kPIMMZeroFill) tMiniZANTChannel{_bus, channel, request, _elcFlags, _darFlag, status};
   }
   if (status.succeeded()) return made;

   destroyDMAChannel(made);
   return nullptr;
}
