// How the PCI flavour finds the DMA-controller chip and brings it into a known state.
#include "bus/flavor/pollHardware.h"
#include "bus/flavor/tBusFlavorPCI.h"
#include "bus/flavor/tZantChip.h"
#include "bus/pciConfig.h"

#include <qvzor/byteOrder.h>
#include <qvzor/core/tDevice.h>
#include <qvzor/sysInfo.h>

namespace {

/// Counted over all windows: base-address register 1.
constexpr u32 kDeviceWindowOccurrence = 3;
constexpr u32 kUnassignedAddress = 0xFFFFFFFF;

constexpr u32 kReadyTimeoutMs = 2000;

/// The configuration register that guards base-address register 0 of a VXI board.
constexpr u32 kBaseAddressGuard = 0x40;
constexpr tField kGuardPattern{.shift = 1, .bits = 7};

/// The firmware's settings for the two window registers; big-endian.
namespace nWindowSettings {
constexpr u32 kBeforeTail = 0x20;
constexpr u32 kSize = 12;
constexpr u32 kFlags = 0;
constexpr u32 kDeviceWindowBits = 4;
constexpr u32 kRomWindowBits = 8;

constexpr u8 kOpenDeviceWindow = 0x1;
constexpr u8 kOpenRomWindow = 0x2;
constexpr u8 kErased = 0xFF;

/// The address bits of the device window that the settings give, and not the window's bus address.
constexpr u32 kAddressBits = 0xF00;
} // namespace nWindowSettings

constexpr u32 kRomSerialNumber = 4;

void programWindows(tZantChip const& chip, u32 busAddress, u8 const* settings, i32* status)
{
   using namespace nWindowSettings;

   u32 const base = busAddress & nZantWindow::kBaseMask;
   u8 flags = settings[kFlags];
   u32 deviceWindow = (base & ~kAddressBits) | loadBigEndian<u32>(settings + kDeviceWindowBits);
   u32 const romWindow = base | loadBigEndian<u32>(settings + kRomWindowBits);
   if (flags == 0 || flags == kErased) {
      flags = kOpenDeviceWindow;
      deviceWindow = base | nZantWindow::kEnable;
   }

   chip.hideRom(status);
   chip.write(nZantRegister::kDeviceWindow, flags & kOpenDeviceWindow ? deviceWindow : 0, status);
   chip.write(nZantRegister::kRomWindow, flags & kOpenRomWindow ? romWindow : 0, status);
}

} // namespace

tZantChip tBusFlavorPCI::_locateZant(iBusAccessor* memory, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (!memory) status.set(kStatusMemoryFull);

   tDevAddress location;
   status.set(get(kBusKeyDMAController, sizeof location, &location));
   u64 const address = get(kBusAttributeWindowKernelAddress, kBusWindowAll, location.windowOccurrence, status);
   u64 const size = get(kBusAttributeWindowSize, kBusWindowAll, location.windowOccurrence, status);
   return {memory, address.low, size.low, location.offset.low};
}

tZantDeviceWindow tBusFlavorPCI::_locateDeviceWindow(i32* callerStatus)
{
   tStatus status{callerStatus};
   auto const ask = [&](tBusAttribute64Bit attribute) {
      return get(attribute, kBusWindowAll, kDeviceWindowOccurrence, status).low;
   };

   tZantDeviceWindow const window{.kernelAddress = ask(kBusAttributeWindowKernelAddress),
                                  .busAddress = ask(kBusAttributeWindowBusAddress),
                                  .size = ask(kBusAttributeWindowSize)};
   if (window.busAddress == kUnassignedAddress) status.set(kStatusNotPossible);
   return window;
}

void tBusFlavorPCI::_initializeZant(iBusAccessor& config, iBusAccessor* io, iBusAccessor* memory, i32* callerStatus)
{
   tStatus status{callerStatus};
   tZantChip const chip = _locateZant(memory, status);
   if (status.failed()) return;

   tDeviceConfiguration const& settings = _device->_getConfiguration();
   if (settings.programZant.value) {
      tDevEnumeratedAttributes const deviceClass = _device->get(kDevClass);
      if (deviceClass == kDeviceClassVXI && _device->get(kDevBusVariant) != kBusVariant1394)
         _placeVXIChip(config, io, chip, status);
      if (deviceClass == kDeviceClassDAQ || deviceClass == kDeviceClassPwog) _openDeviceWindows(config, chip, status);
   }

   if (settings.zantRetry.value == kZantRetryUnchanged) return;
   if (!settings.zantRetryLimitToSMP.value || tZORSysInfo::getActiveProcessors(status) > 1)
      _writeZantRetry(settings.zantRetry.value, chip, status);
}

void tBusFlavorPCI::_placeVXIChip(iBusAccessor& config, iBusAccessor* io, tZantChip const& chip, i32* callerStatus)
{
   tStatus status{callerStatus};
   auto const read = [&](u32 offset) { return config.read32(offset, kBusTransferRegisterRead, *status); };
   auto const write = [&](u32 offset, u32 value) { config.write32(offset, value, kBusTransferRegisterRead, *status); };

   if (read(nPCI::nRegister::baseAddress(0)) != 0) return;

   u32 const window = read(nPCI::nRegister::baseAddress(1));
   u32 const guard = read(kBaseAddressGuard);
   iBusAccessor* const space = nPCI::nBaseAddress::isIO(window) ? io : &chip.memory();
   if (!space) status.set(kStatusMemoryFull);
   if (status.failed()) return;

   u32 const address = window + chip.offset();
   write(kBaseAddressGuard, kGuardPattern.replace(guard, kBaseAddressUnlockPattern));
   write(nPCI::nRegister::baseAddress(0), address);
   space->write32(chip.addressOf(nZantRegister::kChipWindow), address | nZantWindow::kEnable, kBusTransferRegisterRead,
                  *status);
   write(kBaseAddressGuard, guard);
}

void tBusFlavorPCI::_openDeviceWindows(iBusAccessor& config, tZantChip const& chip, i32* callerStatus)
{
   tStatus status{callerStatus};
   tZantDeviceWindow const window = _locateDeviceWindow(status);
   u32 const command = config.read16(nPCI::nRegister::kCommand, kBusTransferRegisterRead, *status);
   if (status.failed()) return;

   config.write16(nPCI::nRegister::kCommand, command | nPCI::nCommand::kMemorySpace | nPCI::nCommand::kBusMaster,
                  kBusTransferRegisterRead, *status);
   if (status.failed()) return;

   auto const isReady = [&] { return !(chip.read(nZantRegister::kStatus, status) & nZantStatus::kInitializing); };
   if (!pollHardware(kReadyTimeoutMs, status, isReady)) {
      _logInitializationProblem();
      return status.set(kStatusHardwareFault);
   }

   u8 settings[nWindowSettings::kSize];
   u8 serialNumber[sizeof(u32)];
   _readFirmware(getZANTConfigurationTail(status) - nWindowSettings::kBeforeTail, settings, sizeof settings, status);
   _readFirmware(kRomSerialNumber, serialNumber, sizeof serialNumber, status);
   if (status.failed()) return;

   _device->_setAttribute32BitInternal(kDevSerialNumber, loadBigEndian<u32>(serialNumber), status);
   programWindows(chip, window.busAddress, settings, status);
}

void tBusFlavorPCI::_writeZantRetry(u32 retry, tZantChip const& chip, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.succeeded()) chip.write(nZantRegister::kRetry, retry, status);
}
