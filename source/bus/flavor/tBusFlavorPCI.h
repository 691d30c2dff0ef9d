#pragma once

#include "bus/flavor/busInterfaceCapabilities.h"
#include "bus/flavor/chipIdentifiers.h"

#include <qvzor/core/tBusFlavor.h>

#include <array>

class tZantChip;
struct tZantDeviceWindow;

/// The words that describe the ELC event of a DMA request line. Offsets are in the device's default space.
enum tELCWord : u32 {
   kELCFlags,
   kELCStatusOffset,
   kELCStatusFormat,
   kELCClearOffset,
   kELCClearFormat,
   kELCEventBits,
   kELCErrorBits,
   kELCClearEventBits,
   kELCClearErrorBits,
   kELCBlockOffset, ///< in the firmware, or kNoELCBlock
   kELCWordCount,
};

inline constexpr u32 kNoELCBlock = 0xFFFF;

/// The words that describe the DAR event of a DMA channel.
enum tDARWord : u32 {
   kDARStatusOffset,
   kDARStatusFormat,
   kDARClearOffset,
   kDARClearFormat,
   kDAREventBits,
   kDARClearBits,
   kDARWordCount,
};

/// The flavour of PCI functions and of the root device. For the maker's boards it also sets up the DMA-controller
/// chip, reads the firmware and makes the DMA channels. The operating system's part adds accessors and interrupts.
class tBusFlavorPCI : public tBusFlavor {
public:
   using tBusFlavor::tBusFlavor;

   i32 deactivateBusInterface(iDeviceAccessor* config, iDeviceAccessor* io, iDeviceAccessor* memory) override;
   void getDefaultSpace(tBusWindowType& type, u32& occurrence) override;
   i32 activateBusInterface(iDeviceAccessor* config, iDeviceAccessor* io, iDeviceAccessor* memory) override;
   i32 getFirmwareData(u32 offset, u8* buffer, u32& size) override;
   using tBusFlavor::createDMAChannel;
   iDMAChannel* createDMAChannel(u32 request, u32 channel) override;
   u32 _getWindowCount(tBusWindowType type) override;
   i32 _populateWindowDescriptor(iDeviceAccessor* config, iDeviceAccessor* io, iDeviceAccessor* memory) override;

   /// Reads the firmware's description of the board, once, and gives the device its slot and serial number.
   /// kStatusNotPresent, without any access, for a board of another vendor.
   void getFirmwareCapabilities(i32& status);
   u32 getRomSize(i32* status);
   u32 getZANTConfigurationTail(i32* status);

   tZantFlavor _getZantFlavor(i32* status);

   // What discovery found. Each answers null or 0 for what it did not fill in.
   u32* _getELCPointer(u32 line) const;
   u32 _getELCWord(u32 line, u32 word) const;
   u32 _getDARWord(u32 channel, u32 word) const;

protected:
   u32 _getRomSizeAttribute(i32* status) override;

private:
   /// Moves bytes between a buffer and the firmware ROM while the ROM is shown in the device window.
   class tBusFlavorPCIDispatcher;

   /// Reads, once, what the ROM says of the board: its size, its slot and its serial number.
   class tBusFlavorPCICapabilityDispatcher;

   static constexpr u32 kMostRequestLines = 8;
   static constexpr u32 kMostDARChannels = 8;

   using tELCDescriptor = std::array<u32, kELCWordCount>;
   using tDARDescriptor = std::array<u32, kDARWordCount>;

   void _numberBaseAddressWindows(iBusAccessor& config, i32* status);

   bool _isMakersBoard() const;
   bool _hasBusInterfaceCapabilities() const;
   void _applyExpressDefaults();
   void _logInitializationProblem() const;

   tZantChip _locateZant(iBusAccessor* memory, i32* status);
   tZantDeviceWindow _locateDeviceWindow(i32* status);

   void _initializeZant(iBusAccessor& config, iBusAccessor* io, iBusAccessor* memory, i32* status);
   void _placeVXIChip(iBusAccessor& config, iBusAccessor* io, tZantChip const& chip, i32* status);
   void _openDeviceWindows(iBusAccessor& config, tZantChip const& chip, i32* status);
   static void _writeZantRetry(u32 retry, tZantChip const& chip, i32* status);

   void _readFirmware(u32 offset, void* buffer, u32 size, i32* status);
   void _discoverZantChannels(iBusAccessor* memory, i32* status);
   void _publishResources(tDevAttributeSignal list, u32 count, i32* status);
   void _readDARTable(u32 channelCount, i32* status);
   void _readELCLine(u32 line, i32* status);
   void _readELCWords(u32 line, i32* status);
   u32* _readELCBlock(u32 offset, i32* status);

   void _discoverBusInterfaceCapabilities(iBusAccessor* memory, i32* status);
   void _applyBusInterfaceCapabilities();

   u32 _elcFlags = 0;
   std::array<tELCDescriptor, kMostRequestLines> _elcWords{};
   std::array<u32*, kMostRequestLines> _elcBlocks{};
   u32 _darFlag = 0;
   tDARDescriptor* _darTable = nullptr;
   tBusInterfaceCapabilities _capabilities;
};
