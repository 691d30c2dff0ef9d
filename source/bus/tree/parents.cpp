// Which bridge a device belongs under.
#include <qvzor/core/tDeviceTree.h>
#include <qvzor/sync.h>

#include "bus/device/deviceServices.h"
#include "bus/tree/tPattern.h"
#include "bus/tree/tTree.h"

namespace {

/// Writes on `bridge` what the parent of `device` must have.
void describeBridgeOf(tDevice& device, tDevice& bridge, tStatus& status)
{
   bridge._setInternal(kDevBridgeType, device.get(kDevBusType), status);
   bridge._setAttribute32BitInternal(kDevBridgeNumber, device.get(kDevBusNumber), status);
   bridge._setInternal(kDevBridgedBusMarker, device.get(kDevOwnBusMarker), status);
}

bool isBridgeOf(tDevice& device, tDevice& bridge)
{
   return bridge.get(kDevBridgeType) == device.get(kDevBusType) &&
          bridge.get(kDevBridgeNumber) == device.get(kDevBusNumber) &&
          bridge.get(kDevBridgedBusMarker) == device.get(kDevOwnBusMarker);
}

/// A PCI bridge that nobody has configured claims to lead to the bus that it sits on. The buses behind a bridge are
/// numbered above its own, so one that claims to lead to a lower bus cannot be the way there either.
bool leadsBack(iDevice* bridge)
{
   return bridge->get(kDevBusType) == kBusTypePCI && bridge->get(kDevBridgeType) == kBusTypePCI &&
          bridge->get(kDevBridgeNumber) <= bridge->get(kDevBusNumber);
}

/// Null when there is no candidate, or too many.
tDevice* chooseParent(tSSVector<iDevice*> candidates, tStatus& status)
{
   if (candidates.size() > 1)
      candidates.erase(std::remove_if(candidates.begin(), candidates.end(), leadsBack), candidates.end());

   if (candidates.size() > 1) return status.set(kStatusAmbiguous, nullptr);
   return candidates.empty() ? nullptr : tDevice::from(candidates.front());
}

bool isUnderWrongBridge(tDevice& port, tStatus& status)
{
   tScopedLock parentStays{port._getTree()._getStructureLock(), status};
   if (status.failed()) return false;
   tDevice* const parent = tDeviceTree::_getParent(port);
   return parent && parent->get(kDevBridgeNumber) != port.get(kDevBusNumber);
}

} // namespace

void tDeviceTree::_checkParent(tDevice& device, tDevice& parent, tStatus& status)
{
   if (!parent._treeEntry.isInTree()) return status.set(kStatusNotAvailable);
   if (!isBridgeOf(device, parent)) return status.set(kStatusInvalidHandle);
   if (_tree->contains(parent._treeEntry.node)) return;

   // The parent lies below a removed device. It will do if the tree has its like, but never under its own child.
   tTree<tDevice*> const* const ownSubtree = device._treeEntry.detachedSubtree;
   if (ownSubtree && ownSubtree->contains(parent._treeEntry.node)) return status.set(kStatusInvalidHandle);
   if (findDeviceObjects(kFindDescendants, &parent, nullptr, status).empty()) status.set(kStatusInvalidHandle);
}

/// Null, without an error, for a PCI function that has no bridge and does not answer.
tDevice* tDeviceTree::_findParent(tDevice& device, tStatus& status)
{
   tPattern bridge{*this, status};
   if (status.failed()) return nullptr;

   tDevEnumeratedAttributes const busType = device.get(kDevBusType);
   describeBridgeOf(device, *bridge.get(), status);
   if (busType == kBusTypeHost) bridge->_setInternal(kDevHostVariant, device.get(kDevHostVariant), status);

   tDevice* parent = chooseParent(_findBridges(*bridge.get(), status), status);
   if (!parent && status.succeeded() && busType == kBusTypePCI) {
      if (!_isPCIDevicePresent(device)) return nullptr;

      _insertHostBridge(device, status);
      parent = chooseParent(_findBridges(*bridge.get(), status), status);
   }
   return parent ? parent : status.set(kStatusNotPresent, nullptr);
}

void tDeviceTree::_insertHostBridge(tDevice& device, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;

   tDevice* const host = _newDevice(status);
   if (!host) return;
   u32 const handle = host->getMasterObject();

   host->_setInternal(kDevBusType, kBusTypeHost, status);
   describeBridgeOf(device, *host, status);
   _numberHostBridge(*host, status);
   _insertDeviceObject(host, nullptr, status);
   if (status.failed()) _deleteDeviceObject(handle);
}

void _reparentPortDevice(tDevice& device, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed() || !isUnderWrongBridge(device, status)) return;

   device._getTree().removeDeviceObject(&device, status);
   device._getTree().insertDeviceObject(&device, nullptr, status);
}
