// The life of a flavour, its keyed data and its ingredients.
#include <qvzor/core/tBusFlavor.h>

#include "bus/flavor/tBusWindowMapping.h"

#include <qvzor/core/tBusManager.h>
#include <qvzor/core/tDevice.h>
#include <qvzor/core/tSoup.h>
#include <qvzor/dma.h>
#include <qvzor/sync.h>

namespace {

// Where the DMA controller's registers are. Occurrences count over all windows.
constexpr tDevAddress kZantOnSimulated{.windowOccurrence = 2, .offset = 0, .byteCount = 0};
constexpr tDevAddress kZantOnVXI{.windowOccurrence = 1, .offset = 0x800, .byteCount = 0x800};
constexpr tDevAddress kZantOnPCI{.windowOccurrence = 2, .offset = 0, .byteCount = 0x800};
constexpr tDevAddress kZantOnPCIToVXI{.windowOccurrence = 3, .offset = 0x1800, .byteCount = 0x800};

} // namespace

tBusFlavor::tBusFlavor(iBus* bus, iDevice* device)
   : _manager{sBusManager}, _bus{bus}, _device{tDevice::from(device)}, _soupLock{syncOpen({.species = iSync::kMutex,
                                                                                           .flags = kSyncRecursive})}
{
   if (_soupLock) _soup = new tSoup;
}

tBusFlavor::~tBusFlavor()
{
   _releaseAllReservations();
   while (void* const leftover = _removeIngredient(tSoup::kAnyKey, tSoup::kAnySubkey)) _busFree(leftover);
   delete _soup;
   syncClose(_soupLock);
}

i32 tBusFlavor::activateBusInterface(iDeviceAccessor* config, iDeviceAccessor* io, iDeviceAccessor* memory)
{
   tStatus status;
   _allocateSimulatedSpaces(status);
   if (status.failed()) return status.code();

   _windows = _createWindowDescriptor();
   if (!_windows) return kStatusMemoryFull;

   if (i32 const result = _populateWindowDescriptor(config, io, memory)) return result;
   if (i32 const result = _mapAllWindows(kBusMappingBus)) return result;
   return _mapAllWindows(kBusMappingKernel);
}

i32 tBusFlavor::deactivateBusInterface(iDeviceAccessor*, iDeviceAccessor*, iDeviceAccessor*)
{
   // A process view must go before the RAM behind it.
   _releaseAllReservations();
   if (_windows) {
      _unmapAllWindows(kBusMappingKernel);
      _unmapAllWindows(kBusMappingBus);
      delete std::exchange(_windows, nullptr);
   }
   _freeSimulatedSpaces();
   return kStatusSuccess;
}

i32 tBusFlavor::get(u32 key, u32, void* data)
{
   if (key != kBusKeyParameters && key != kBusKeyDMAController) return kStatusUnknownKey;
   if (!data) return kStatusInvalidObject;
   if (key == kBusKeyDMAController) return _getZantLocation(*static_cast<tDevAddress*>(data));

   auto* const words = static_cast<u32*>(data);
   return getBusParameters(words[0], words[1], words[2]);
}

i32 tBusFlavor::set(u32 key, u32, void* data)
{
   if (key != kBusKeyParameters && key != kBusKeyFirmwareWrite) return kStatusUnknownKey;
   if (!data) return kStatusInvalidObject;

   if (key == kBusKeyFirmwareWrite) {
      auto& write = *static_cast<tBusFirmwareWrite*>(data);
      u32 size = write.size |= kBusFirmwareWriteFlag;
      return getFirmwareData(write.offset, write.buffer, size);
   }
   auto const* const words = static_cast<u32 const*>(data);
   return setBusParameters(words[0], words[1], words[2]);
}

i32 tBusFlavor::_getZantLocation(tDevAddress& location) const
{
   location = {};
   switch (_device->get(kDevBusType)) {
   case kBusTypeSimulated: location = kZantOnSimulated; break;
   case kBusTypeVXI: location = kZantOnVXI; break;
   case kBusTypePCI:
      if (_isPCIExpress() && _device->get(kDevBridgeType) != kBridgeTypeSync) return kStatusNotPossible;
      location = _device->get(kDevClass) == kDeviceClassVXI ? kZantOnPCIToVXI : kZantOnPCI;
      break;
   default:
      if (_isSimulated()) location = kZantOnSimulated;
   }
   return kStatusSuccess;
}

i32 tBusFlavor::flush() { return kStatusSuccess; }
i32 tBusFlavor::getFirmwareData(u32, u8*, u32&) { return kStatusNotPresent; }
u32 tBusFlavor::isDMAChannelShared(u32) { return 0; }
iBusAccessor* tBusFlavor::createDeviceAccessor(iBus*, tBusWindowType) { return nullptr; }
tInterruptGroup* tBusFlavor::createInterruptGroup(u32) { return nullptr; }
iDMAChannel* tBusFlavor::createDMAChannel(u32, u32) { return nullptr; }
iDMAChannel* tBusFlavor::createDMAChannel(iDMAChannel*, iDMAChannel*) { return nullptr; }
i32 tBusFlavor::getBusParameters(u32&, u32, u32) { return kStatusNotPossible; }
i32 tBusFlavor::setBusParameters(u32, u32, u32) { return kStatusNotPossible; }

void tBusFlavor::destroyDMAChannel(iDMAChannel* channel)
{
   if (!channel) return;

   channel->control(kDMAReset, nullptr);
   delete channel;
}

iDevice* tBusFlavor::_getDeviceObject() const { return _device; }
u32 tBusFlavor::_getDeviceHandle() const { return _device->get(kDevHandle); }
bool tBusFlavor::_isPCIExpress() const { return _device->get(kDevCurrentLinkWidth) != kCodeUnknown; }

i32 tBusFlavor::_addIngredient(u32 key, uptr subkey, void* value)
{
   tScopedLock held{_soupLock};
   return _soup ? _soup->add(key, subkey, value) : kStatusMemoryFull;
}

void* tBusFlavor::_removeIngredient(u32 key, uptr subkey)
{
   tScopedLock held{_soupLock};
   return _soup ? _soup->remove(key, subkey) : nullptr;
}

void* tBusFlavor::_locateIngredient(u32 key, uptr subkey) const
{
   tScopedLock held{_soupLock};
   return _soup ? _soup->locate(key, subkey) : nullptr;
}
