// The windows of a PCI function, and the order in which it is brought up.
#include "bus/flavor/tBusFlavorPCI.h"

#include "bus/device/deviceServices.h"
#include "bus/flavor/pciCapabilityScan.h"
#include "bus/flavor/tBusWindowDescriptor.h"
#include "bus/pciConfig.h"
#include "log/moduleLog.h"

using namespace nPCI;

namespace {

/// Window 0 is configuration space; one for each base-address register follows.
constexpr u32 kWindowCount = 1 + nBaseAddress::kCount;
constexpr u32 kFirstOptionalWindow = 4;

} // namespace

u32 tBusFlavorPCI::_getWindowCount(tBusWindowType type)
{
   if (type == kBusWindowConfig) return 1;
   if (type != kBusWindowAll) return tBusFlavor::_getWindowCount(type);

   // The root has no registers: its windows are its ranges, as many as it lists, behind its configuration space.
   return _device->get(kDevBusType) == kBusTypeRoot ? 1 + tBusFlavor::_getWindowCount(type) : kWindowCount;
}

void tBusFlavorPCI::getDefaultSpace(tBusWindowType& type, u32& occurrence) { _getDefaultSpacePCI(type, occurrence); }

i32 tBusFlavorPCI::_populateWindowDescriptor(iDeviceAccessor* config, iDeviceAccessor* io, iDeviceAccessor* memory)
{
   if (!config) return kStatusNotAvailable;

   tStatus status;
   if (_device->get(kDevBusType) == kBusTypeRoot) {
      status.set(tBusFlavor::_populateWindowDescriptor(config, io, memory));
      _windows->addFlagToAll(nWindowFlag::kPassThrough);
   } else if (!_loadWindowDescriptor(status)) {
      _windows->assign(0, kWindowConfig, 0, nWindowFlag::kPassThrough);
      _numberBaseAddressWindows(*static_cast<iBusAccessor*>(config), status);
      _storeWindowDescriptor(status);
   }
   return status.code();
}

void tBusFlavorPCI::_numberBaseAddressWindows(iBusAccessor& config, i32* callerStatus)
{
   tStatus status{callerStatus};
   tSSVector<tDevAddress> const ioRanges = _device->get(kDevIOSpace, status);
   tSSVector<tDevAddress> const memoryRanges = _device->get(kDevMemorySpace, status);
   auto const read = [&](u32 index) {
      return config.read32(nRegister::baseAddress(index), kBusTransferDataRead, *status);
   };
   u32 const layout = nHeaderType::kLayout.of(config.read8(nRegister::kHeaderType, kBusTransferDataRead, *status));
   u32 const registerCount = nBaseAddress::countIn(layout);

   for (u32 index = 0; index < registerCount && status.succeeded(); ++index) {
      u32 const window = index + 1;
      u32 const value = read(index);
      if (value == 0) continue;

      u64 base = nBaseAddress::addressOf(value);
      if (nBaseAddress::is64Bit(value)) {
         if (++index == registerCount) return status.set(kStatusNotPossible);
         base.high = read(index);
      }

      tWindowKind const kind = nBaseAddress::isIO(value) ? kWindowIO : kWindowMemory;
      auto const& ranges = kind == kWindowIO ? ioRanges : memoryRanges;
      auto const range = std::ranges::find(ranges, base, &tDevAddress::offset);
      u32 const occurrence = u32(range - ranges.begin());
      if (range == ranges.end() || occurrence >= _windows->windowsOf(kind).size())
         return status.set(kStatusNotPossible);

      _windows->assign(window, kind, occurrence, window >= kFirstOptionalWindow ? nWindowFlag::kOptional : 0);
   }
}

i32 tBusFlavorPCI::activateBusInterface(iDeviceAccessor* config, iDeviceAccessor* io, iDeviceAccessor* memory)
{
   if (i32 const result = tBusFlavor::activateBusInterface(config, io, memory)) return result;

   tStatus status;
   auto& configSpace = *static_cast<iBusAccessor*>(config);
   // The root's configuration accessor reaches the function at 0:0.0, whose capabilities are not the root's.
   bool const scansCapabilities =
      _device->get(kDevBusVariant) != kBusVariant1394 && _device->get(kDevBusType) != kBusTypeRoot;
   if (scansCapabilities) _scanPCICapabilityList(_initPCICapabilityScan(*_device, configSpace, status), status);
   if (status.failed()) {
      deactivateBusInterface(config, io, memory);
      return status.code();
   }

   bool const isExpress = _isPCIExpress();
   if (isExpress) _applyExpressDefaults();

   tDeviceConfiguration const& settings = _device->_getConfiguration();
   if (!_isMakersBoard() || _device->get(kDevBusType) == kBusTypeRoot || !settings.needsInitialization())
      return status.code();

   auto* const memorySpace = static_cast<iBusAccessor*>(memory);
   if (!isExpress) {
      if (settings.programZant.value || settings.zantRetry.value != kZantRetryUnchanged)
         _initializeZant(configSpace, static_cast<iBusAccessor*>(io), memorySpace, status);
      if (settings.geographicAddress.value) getFirmwareCapabilities(*status);
      if (settings.discoverChannels.value) _discoverZantChannels(memorySpace, status);
   } else if (_hasBusInterfaceCapabilities()) {
      // The board works without its slot and serial number.
      _discoverBusInterfaceCapabilities(memorySpace, status);
      if (status.failed()) {
         _logInitializationProblem();
         return kStatusSuccess;
      }
   }
   return status.code();
}

i32 tBusFlavorPCI::deactivateBusInterface(iDeviceAccessor* config, iDeviceAccessor* io, iDeviceAccessor* memory)
{
   i32 const result = tBusFlavor::deactivateBusInterface(config, io, memory);
   for (u32*& block : _elcBlocks) delete[] std::exchange(block, nullptr);
   delete[] std::exchange(_darTable, nullptr);
   return result;
}

bool tBusFlavorPCI::_isMakersBoard() const { return _device->get(kDevActualVendorNumber) == kMakerVendorID; }

bool tBusFlavorPCI::_hasBusInterfaceCapabilities() const
{
   return _device->get(kDevProductNumber) == kBusInterfaceProduct;
}

void tBusFlavorPCI::_applyExpressDefaults()
{
   // A PCI Express board has no DMA-controller chip, whatever its class suggests.
   tDeviceConfiguration& settings = _device->_getConfiguration();
   settings.applyDefaults(kConfigurationNone);
   if (_hasBusInterfaceCapabilities()) settings.geographicAddress.setDefault(1);
}

void tBusFlavorPCI::_logInitializationProblem() const
{
   tSSBasicString<char> description;
   _appendDeviceDescription(*_device, description);
   if (!description.failed()) ZOR_LOG_FAILURE("Problem initializing %s\n", description.c_str());
}
