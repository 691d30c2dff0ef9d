// Reading and writing attributes. Events and re-parenting take the tree lock, so they follow once the device lock
// is released.
#include "bus/device/deviceServices.h"
#include "bus/device/tDevAttributeTables.h"

#include <qvzor/core/tDeviceTree.h>
#include <qvzor/core/tLock.h>
#include <qvzor/deviceEvents.h>
#include <qvzor/sync.h>

using namespace nQVZOR170::nDeviceEvents;
using nAttributeAccess::kInternalWrite;
using nAttributeAccess::kPublicWrite;

// Serves several kinds of attribute: the index type selects the table and the value type. Both
// returns must have the same type, since `auto` deduces it from them. The value is returned as a
// copy, so it stays valid after the lock is released.
template <typename tIndex>
auto tDevice::_read(tIndex index, i32* callerStatus)
{
   using tValue = std::remove_cvref_t<decltype((*_attributes)[index])>;

   tStatus status{callerStatus};
   if (status.failed()) return tValue{};

   tScopedLock held{*_lock};
   return _attributes->of(index).read(index, status);
}

// The access level goes to the table with the value. The lock taken here is released on return, so
// a caller can send an event right afterwards.
template <typename tIndex, typename tValue>
void tDevice::_write(tIndex index, tValue const& value, u8 access, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;

   tScopedLock held{*_lock};
   _attributes->of(index).write(index, value, access, status);
}

template <typename tIndex, typename tValue>
void tDevice::_writeAndNotify(tIndex index, tValue const& value, u8 access, u32 event, i32* callerStatus)
{
   tStatus status{callerStatus};
   _write(index, value, access, status);
   _notifyAttributeChanged(event, index, status);
}

// 32-bit and 64-bit attributes

u32 tDevice::get(tDevAttribute32Bit index, i32* status)
{
   if (tStatus{status}.failed()) return 0;

   tScopedLock held{*_lock};
   return _getAttribute32Bit(index, status);
}

// Takes no lock itself; the caller holds `_lock`, as the public `get` does.
u32 tDevice::_getAttribute32Bit(tDevAttribute32Bit index, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return 0;

   // This attribute lives in the configuration, not in the tables, so `_setAttribute32Bit` has the
   // matching exception.
   if (index == kDevZantRetry) return _configuration.zantRetry.value;
   return _attributes->of(index).read(index, status);
}

void tDevice::set(tDevAttribute32Bit index, u32 const& value, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;

   _setAttribute32Bit(index, value, kPublicWrite, status);
   // A port device in the tree is re-parented instead of sending the event for a changed value.
   if (_isPortDeviceInTree(*this, status))
      _reparentPortDevice(*this, status);
   else
      _notifyAttributeChanged(kEvent32BitChanged, index, status);
}

// Sends no change event, unlike the public `set`, but still re-parents a port device.
void tDevice::_setAttribute32BitInternal(tDevAttribute32Bit index, u32 value, i32* callerStatus)
{
   tStatus status{callerStatus};
   _setAttribute32Bit(index, value, kInternalWrite, status);
   if (_isPortDeviceInTree(*this, status)) _reparentPortDevice(*this, status);
}

void tDevice::_setAttribute32Bit(tDevAttribute32Bit index, u32 value, u8 access, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;

   tScopedLock held{*_lock};
   // Returning here skips the tables, so `access` plays no part for this attribute.
   if (index == kDevZantRetry) return _configuration.zantRetry.setDefault(value);

   auto& table = _attributes->of(index);
   if (index == kDevActualVendorNumber) {
      // The actual vendor number also sets the plain one. For `kMakerVendorID` on a PCI bus the
      // plain one becomes 0 and the actual one keeps the id; on another bus both get the id. The
      // bus type is read straight from the attributes because the lock is already held.
      bool const ownPCIDevice = value == kMakerVendorID && (*_attributes)[kDevBusType] == kBusTypePCI;
      table.write(kDevVendorNumber, ownPCIDevice ? 0 : value, access, status);
   }
   if (index == kDevActualProductNumber) table.write(kDevProductNumber, value, access, status);
   table.write(index, value, access, status);
}

u64 tDevice::_getAttribute64Bit(tDevAttribute64Bit index, i32* status) { return _read(index, status); }

// Sends no event, unlike the setters for signals, addresses and strings.
void tDevice::_setAttribute64Bit(tDevAttribute64Bit index, u64 const& value, i32* status)
{
   _write(index, value, kPublicWrite, status);
}

// Enumerated attributes

tDevEnumeratedAttributes tDevice::get(tDevAttributeEnumerated index, i32* status)
{
   // The default configuration is not read from the tables: the answer is worked out from what
   // `_configuration` still needs.
   if (index != kDevDefaultConfiguration) return _read(index, status);
   if (tStatus{status}.failed()) return {};

   tScopedLock held{*_lock};
   return _configuration.needsInitialization() ? kConfigurationInitialize : kConfigurationNone;
}

void tDevice::set(tDevAttributeEnumerated index, tDevEnumeratedAttributes const& value, i32* status)
{
   _setEnumerated(index, value, kPublicWrite, status);
}

void tDevice::_setInternal(tDevAttributeEnumerated index, tDevEnumeratedAttributes const& value, i32* status)
{
   _setEnumerated(index, value, kInternalWrite, status);
}

void tDevice::_setEnumerated(tDevAttributeEnumerated index, tDevEnumeratedAttributes value, u8 access,
                             i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;

   if (index == kDevDefaultConfiguration) {
      // The lock is held in this branch alone, since `_write` takes its own. Both have released it
      // before the event below.
      tScopedLock held{*_lock};
      _configuration.applyDefaults(value);
   } else {
      _write(index, value, access, status);
   }
   _notifyAttributeChanged(kEventEnumeratedChanged, index, status);
}

void tDevice::_setDefaultEnumeratedAttributes(i32* callerStatus)
{
   tStatus status{callerStatus};
   // If a read fails, its status makes the later setters return early, so nothing is written from
   // a value that was not read.
   if (get(kDevBridgeType, status) != kBusTypeHost) set(kDevHostVariant, kCodeUnknown, status);

   bool const moduleManagesBus =
      isOneOf(get(kDevBusType, status), kBusType1394, kBusTypeUSB, kBusTypeTulp, kBusTypeVXI, kBusTypeChassisModule);
   // A USB device is marked `kBusMarkerModule`; a PCI device, which is not in the list, gets
   // `kBusMarkerOS`.
   _setInternal(kDevOwnBusMarker, moduleManagesBus ? kBusMarkerModule : kBusMarkerOS, status);
}

// Signal and address lists

tSSVector<tDevSignal> tDevice::get(tDevAttributeSignal index, i32* status) { return _read(index, status); }

void tDevice::set(tDevAttributeSignal index, tSignals const& value, i32* status)
{
   _writeAndNotify(index, value, kPublicWrite, kEventSignalChanged, status);
}

void tDevice::_setInternal(tDevAttributeSignal index, tSignals const& value, i32* status)
{
   _writeAndNotify(index, value, kInternalWrite, kEventSignalChanged, status);
}

tSSVector<tDevAddress> tDevice::get(tDevAttributeAddress index, i32* callerStatus)
{
   tStatus status{callerStatus};
   // Has to come first, so that the read sees its effect, and it runs before `_read` takes the
   // device lock.
   _ensurePCIWindows(status);
   return _read(index, status);
}

void tDevice::set(tDevAttributeAddress index, tAddresses const& value, i32* status)
{
   _writeAndNotify(index, value, kPublicWrite, kEventAddressChanged, status);
}

void tDevice::_setInternal(tDevAttributeAddress index, tAddresses const& value, i32* status)
{
   _writeAndNotify(index, value, kInternalWrite, kEventAddressChanged, status);
}

// Strings and byte vectors

void tDevice::getString(tDevAttributeString index, tSSString& value, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;

   // The copy is taken under the lock and assigned after it. `value` stays as it was if the read
   // fails, and a failed assignment is reported as full memory.
   tSSString const copy = _read(index, status);
   if (status.succeeded() && value.assign(copy).failed()) status.set(kStatusMemoryFull);
}

void tDevice::setString(tDevAttributeString index, tSSString const& value, i32* status)
{
   // A string that is itself in a failed state is refused before anything is written or announced.
   if (value.failed()) return tStatus{status}.set(kStatusInvalidParameter);
   _writeAndNotify(index, value, kPublicWrite, kEventStringChanged, status);
}

tSSVector<char> tDevice::getVectorChar(tDevAttributeVectorChar index, i32* status)
{
   // An earlier error returns before the tree lock is taken.
   if (tStatus{status}.failed()) return {};

   // The slot path is made from the device's ancestors, and their lock ranks above the device's.
   tScopedLock held{_tree->_getStructureLock()};
   return _read(index, status);
}

void tDevice::setVectorChar(tDevAttributeVectorChar index, tSSVector<char> const& value, i32* status)
{
   // Byte vectors change without an event.
   _write(index, value, kPublicWrite, status);
}
