// The attributes that are more than a stored value.
#include "bus/device/deviceServices.h"
#include "bus/device/tDevAttributeTables.h"

#include <qvzor/core/tDeviceTree.h>
#include <qvzor/thread.h>

#include <cstring>
#include <optional>

namespace {

// Computes, checks or passes on device attributes at the moment they are read or written. The
// getters work on the stored value through a reference: the resources of a host port come from
// hostPortSettings, and new lists go in through replace, which keeps the old list when memory runs
// out. The setters for bus number, socket and resources ignore most of what they are given and end
// in _updateOSConfiguration. That method reads the device's current state, and does nothing until
// the device is built, is in the tree and has an operating system handle.
constexpr u32 kSlotPathSocketShift = 3;

/// The resources of a bridge to one of the host's own ports; nothing for any other device.
std::optional<tPortSettings> hostPortSettings(tDevice& device, tStatus& status)
{
   if (device.get(kDevBusType) != kBusTypeHost || device.get(kDevHostVariant) != kCodeUnknown) return {};

   tDevEnumeratedAttributes const portType = device.get(kDevBridgeType);
   u32 const portNumber = device.get(kDevBridgeNumber);
   // Leaving without touching the status matters: having no port is no error, and the getters then
   // keep the stored list.
   if (!isPortType(portType) || portNumber == 0) return {};

   tPortSettings settings;
   // isPortType has let through only the RS types and parallel, so whatever is not parallel is
   // serial.
   tPortKind const kind = portType == kBusTypeParallel ? kPortKindParallel : kPortKindSerial;
   status.set(ssGetPortSetting(kind, portNumber, &settings));
   if (status.failed()) return {};
   return settings;
}

/// A stored list must never carry the mark of failure, which would last as long as the device.
template <typename T>
void replace(tSSVector<T>& stored, tSSVector<T>&& computed, tStatus& status)
{
   if (computed.failed()) return status.set(kStatusMemoryFull);
   stored = std::move(computed);
}

/// Reads single words without their device's lock. Two device locks are taken in the order of their addresses, and
/// the caller already holds one.
char slotPathStep(tDevAttributeTables& stored)
{
   if (stored[kDevBusType] == kBusTypeHost) return char(stored[kDevHostBridgeNumber]);
   // Socket 5 with function 2 gives 5 << 3 | 2 = 0x2A. The step is one byte, so socket numbers
   // above 31 lose their upper bits.
   return char(stored[kDevSocketNumber] << kSlotPathSocketShift | stored[kDevFunctionNumber]);
}

} // namespace

bool _isPortDeviceInTree(tDevice& device, i32* status)
{
   // The tree test comes first, so for a device outside the tree the bus type is not read.
   return device._treeEntry.isInTree() && isPortType(device.get(kDevBusType, status));
}

void tDevice::_getIsochronousBytesPerFrameAvailable(tDevice&, u32& value, i32* status)
{
   value = 0;
   tStatus{status}.set(kStatusNotSupported);
}

void tDevice::_getInterrupts(tDevice& device, tSignals& value, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (auto const port = hostPortSettings(device, status))
      replace(value, listOf(tDevSignal{kSignalAssigned, port->interruptLine}), status);
}

void tDevice::_getIO(tDevice& device, tAddresses& value, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (auto const port = hostPortSettings(device, status))
      replace(value, listOf(tDevAddress{.offset = port->ioBase, .byteCount = port->ioLength}), status);
}

void tDevice::_getSlotPath(tDevice& device, tSSVector<char>& value, i32* callerStatus)
{
   tStatus status{callerStatus};
   constexpr u32 kUsualLength = 8;

   tSSVector<char> path(kUsualLength);
   // The path runs from the device up to the root, one byte a step: 0x2A for the device above,
   // then 0 for a host at the top with bridge number 0. Outside the tree only the uniquifier
   // remains.
   if (device._treeEntry.isInTree())
      for (tDevice* step = &device; step; step = tDeviceTree::_getParent(*step))
         path.push_back(slotPathStep(*step->_attributes));

   tSSVector<char> const& uniquifier = (*device._attributes)[kDevSlotPathUniquifier];
   path.insert(path.end(), uniquifier.data(), uniquifier.size());
   // A failed allocation in any of the steps above is reported only here.
   replace(value, std::move(path), status);
}

void tDevice::_setPreventIfInTree(tDevice& device, tSSVector<char> const&, i32* status)
{
   if (device._treeEntry.insertedOnce) tStatus{status}.set(kStatusInvalidAttribute);
}

void tDevice::_setDefaultConfiguration(tDevice& device, tDevEnumeratedAttributes const& value, i32*)
{
   device._configuration.applyClassDefaults(value);
}

void tDevice::_setCurrentTransferRate(tDevice& device, tDevEnumeratedAttributes const& value, i32* status)
{
   // USB and PCI accept the new rate without telling the operating system; only 1394 passes it on.
   switch (device.get(kDevBusType)) {
   case kBusTypeUSB:
   case kBusTypePCI: return;
   case kBusType1394: return _setCurrentTransferRateOS(device, value, status);
   default: return tStatus{status}.set(kStatusNotSupported);
   }
}

void tDevice::_setBusNumber(tDevice& device, u32 const&, i32* status) { device._updateOSConfiguration(status); }
void tDevice::_setIO(tDevice& device, tAddresses const&, i32* status) { device._updateOSConfiguration(status); }
void tDevice::_setMemory(tDevice& device, tAddresses const&, i32* status) { device._updateOSConfiguration(status); }
void tDevice::_setRAM(tDevice& device, tAddresses const&, i32* status) { device._updateOSConfiguration(status); }
void tDevice::_setInterrupts(tDevice& device, tSignals const&, i32* status) { device._updateOSConfiguration(status); }

void tDevice::_setSocketNumber(tDevice& device, u32 const&, i32* status)
{
   if (isOneOf(device.get(kDevBusType), kBusTypePCI, kBusTypeVXI, kBusTypePCCard))
      device._updateOSConfiguration(status);
}

void tDevice::_setDMAChannels(tDevice& device, tSignals const& value, i32* status)
{
   // The requests are made equal to the channels before the operating system is told.
   device.set(kDevDMARequests, value, status);
   device._updateOSConfiguration(status);
}

void tDevice::_updateOSConfiguration(i32* callerStatus)
{
   tStatus status{callerStatus};
   // buildFromDeviceDescriptor sets `_building`, so that values which came from the operating
   // system are not sent back to it.
   if (status.failed() || _building || !_treeEntry.isInTree()) return;

   u32 osHandle = 0;
   tDevUserDataNode const* const node = _findUserData(kDevOSHandle);
   // A missing or short record leaves the handle 0, and the update then ends quietly, without an
   // error.
   if (node && node->record->size >= sizeof osHandle) std::memcpy(&osHandle, node->record->bytes(), sizeof osHandle);
   if (osHandle == 0) return;

   tDeviceOSDescriptor* const descriptor = _getLegacyConfiguration(status);
   if (status.succeeded()) status.set(_osUpdateDeviceConfiguration(osHandle, descriptor));
}
