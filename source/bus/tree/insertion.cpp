// Putting devices into the tree and taking them out.
#include <qvzor/core/tBusManager.h>
#include <qvzor/core/tDeviceTree.h>
#include <qvzor/thread.h>

#include "bus/device/deviceServices.h"
#include "bus/events/deviceMementos.h"
#include "bus/object/pibo.h"
#include "bus/tree/tClaim.h"
#include "bus/tree/tHold.h"
#include "bus/tree/tPattern.h"
#include "bus/tree/tTree.h"
#include "inf/tDevInfCollection.h"
#include "sync/tScopedUnlock.h"

using namespace nQVZOR170::nDeviceEvents;

namespace {

/// Without a collection, every device counts as described.
bool isDescribedByInf(tDevice& device)
{
   tStatus match;
   tDevInfDeviceVisitor bystander;
   if (tDevInfCollection::_singleton) tDevInfCollection::_singleton->matchDeviceToInf(&device, &bystander, match);
   return match.succeeded();
}

/// A device that can have no bus object keeps the number that it has.
void readSerialNumber(tDevice& device, tStatus& status)
{
   iBus* bus = device.newBusObject(nullptr);
   if (!bus) return;

   device._setAttribute32BitInternal(kDevSerialNumber, bus->get(kBusAttributeSerialNumber, status), status);
   device.deleteBusObject(bus, nullptr);
}

/// Finds out what only the hardware and the store can tell.
void identify(tDevice& device, tStatus& status)
{
   // What was learnt of the windows in another place need not hold here.
   if (device._treeEntry.insertedOnce) device._setSavedWindowDescriptor(nullptr, status);
   device._treeEntry.insertedOnce = true;

   if (isDescribedByInf(device)) readSerialNumber(device, status);

   i32 unreported = status.code();
   device._initializeSignatureAndStorage(&unreported);
}

} // namespace

void tDeviceTree::insertDeviceObject(iDevice* device, iDevice const* parent, i32* callerStatus)
{
   tStatus status{callerStatus};
   tScopedLock held{_treeLock, status};
   _insertDeviceObject(tDevice::from(device), tDevice::from(parent), status);
}

void tDeviceTree::_insertDeviceObject(tDevice* device, tDevice* parent, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (!_mayInsert(device, status)) return;

   u32 const handle = device->getMasterObject();
   u32 const parentHandle = parent ? parent->getMasterObject() : 0;
   for (;;) {
      if (!parentHandle)
         parent = _findParent(*device, status);
      else if ((parent = _findDeviceByHandle(parentHandle, status)))
         _checkParent(*device, *parent, status);
      else
         status.set(kStatusNotAvailable);
      if (!parent || status.failed()) return;

      // A host bridge that was made for the device has started, and its enumerator has run, without the tree lock, and
      // so may a wait below. They or another thread may have deleted the device, which only its handle can tell, or
      // inserted it already.
      if (_findDeviceByHandle(handle, status) != device) return status.set(kStatusNotPresent);
      if (!_mayInsert(device, status)) return;

      // The device may still be on its way out, and a request under way above the parent would neither tell it nor set
      // its state. Both must end first.
      tTurn const here = _turnAt(*device, true, status);
      tTurn const above = _turnAt(*parent, false, status);
      if (here == tTurn::kRefused || above == tTurn::kRefused) return;
      if (here == tTurn::kNow && above == tTurn::kNow) break;
      _sleepUntilTurn(handle, parent->getMasterObject());
   }

   tClaim claim{*this};
   claim.hold(*device);
   u32 osResult = 0;
   if (_built) _insertDeviceObjectOS(device, osResult, status);

   bool const returning = device->_treeEntry.detachedSubtree != nullptr;
   _link(*device, *parent, status);
   if (status.failed()) return;

   if (returning)
      _start(*device, tDispatchMode::kDeviceFirst, status);
   else if (!_constructing)
      _introduce(*device, claim, status);
   else if (device->get(kDevBusType) == kBusTypeHost && device->get(kDevBridgeType) == kBusTypeIPv4)
      device->_ensureStreamFactory(status);
}

bool tDeviceTree::_mayInsert(tDevice const* device, tStatus& status)
{
   if (!device)
      status.set(kStatusInvalidObject);
   else if (device->_treeEntry.deletePending)
      status.set(kStatusNotPresent);
   else if (device->_treeEntry.isInTree())
      status.set(kStatusAlreadyExists);
   return status.succeeded();
}

void tDeviceTree::_link(tDevice& device, tDevice& parent, tStatus& status)
{
   tScopedLock held{_structureLock, status};
   if (status.failed()) return;

   tDeviceTreeEntry& entry = device._treeEntry;
   if (entry.detachedSubtree)
      status.set(_tree->attach(entry.detachedSubtree, parent._treeEntry.node));
   else
      status.set(_tree->insert(&device, parent._treeEntry.node, &entry.node));
}

/// Everything that follows the linking of a single device, once the tree is constructed. The enumerator inserts
/// devices below it, and so runs once the claim has ended.
void tDeviceTree::_introduce(tDevice& device, tClaim& claim, tStatus& status)
{
   tDevEnumeratedAttributes const busType = device.get(kDevBusType, status);
   tDevEnumeratedAttributes const bridgeType = device.get(kDevBridgeType, status);

   identify(device, status);
   _numberHostBridge(device, status);
   _start(device, tDispatchMode::kDeviceOnly, status);
   claim.release();
   if (status.failed()) return;

   tHold held{*this, device};
   tScopedUnlock unlocked{_treeLock};
   _busManager->_runBusEnumerator(&device, busType,
                                  bridgeType == kBusTypeHost ? device.get(kDevHostVariant) : bridgeType);
}

/// Raises kEventStarted. After a refusal or any failure, also an earlier one, the device is removed again.
void tDeviceTree::_start(tDevice& device, tDispatchMode mode, tStatus& status)
{
   tDeviceStartedMemento started{&device};
   _notifyObservers(&started, status, mode);
   if (!started.isAccepted()) status.set(kStatusStartRefused);
   if (status.failed()) _removeDeviceObject(device.getMasterObject(), nullptr);
}

void tDeviceTree::_numberHostBridge(tDevice& device, i32* callerStatus)
{
   tStatus status{callerStatus};
   bool const isHostBridge = device.get(kDevBusType, status) == kBusTypeHost;
   if (status.failed()) return;

   device._ensureStreamFactory(status);
   tPattern hosts{*this, status};
   if (status.failed()) return;
   hosts->set(kDevBusType, kBusTypeHost, status);

   if (isHostBridge) {
      // The device counts itself once it is in the tree. Stored signatures contain the numbers that this gives.
      hosts->set(kDevBridgeType, device.get(kDevBridgeType, status), status);
      u32 number = 0;
      for (iDevice* host : _findBridges(*hosts.get(), status))
         number = std::max(number, host->get(kDevHostBridgeNumber) + 1);
      device.set(kDevHostBridgeNumber, number, status);
   } else {
      tSSVector<iDevice*> const above = findDeviceObjects(kFindAncestors, hosts.get(), &device, status);
      if (!above.empty()) device.set(kDevHostBridgeNumber, above.front()->get(kDevHostBridgeNumber), status);
   }
}

void tDeviceTree::removeDeviceObject(iDevice* device, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;
   if (!device) return status.set(kStatusInvalidObject);

   u32 const handle = device->getMasterObject();
   tScopedLock held{_treeLock, status};
   if (status.failed()) return;
   tClaim claim{*this};
   if (claim.take(handle, tPlace::kInTree, status))
      _removeDeviceObject(handle, status);
   else
      status.set(kStatusNotAvailable);
}

void tDeviceTree::_removeDeviceObject(u32 handle, i32* callerStatus)
{
   tStatus status{callerStatus};
   tDevice* const device = _waitForDeviceRefcount(handle, tPlace::kInTree, status);
   if (!device) return status.set(kStatusNotAvailable);

   tDeviceTreeEntry& entry = device->_treeEntry;
   {
      tScopedLock held{_structureLock, status};
      if (status.failed()) return;
      i32 const removal = _tree->remove(entry.node);
      status.set(removal == kStatusInUse ? _tree->detach(entry.node, entry.detachedSubtree) : removal);
   }

   tDispatchMode const mode = entry.detachedSubtree ? tDispatchMode::kChildrenFirst : tDispatchMode::kDeviceOnly;
   entry.removingThread = tThreadUtility::getCurrentThreadId();
   for (tDeviceEvent event : {kEventRemoved, kEventStopped}) {
      tDeviceObserverMemento memento{event, device};
      _notifyObservers(&memento, status, mode);
   }
   entry.removingThread = 0;

   _removeDeviceObjectOS(device, status);
}
