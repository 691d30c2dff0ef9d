// How an event travels over a device and the devices below it.
#include <qvzor/sync.h>

#include "bus/events/deviceMementos.h"
#include "bus/events/tObserverGroup.h"
#include "bus/tree/tDeviceObserver.h"

using namespace nQVZOR170::nDeviceEvents;

namespace {

/// What goes wrong with a child must not keep the event from its siblings and its parent.
i32 asWarning(tStatus const& status) { return status.failed() ? -status.code() : status.code(); }

} // namespace

void tDeviceTree::_notifyObservers(tDeviceObserverMemento* memento, i32* callerStatus, tDispatchMode mode)
{
   tStatus status{callerStatus};
   if (status.failed()) return;
   if (!memento) return status.set(kStatusInvalidObject);

   u32& users = memento->getDevice()->_treeEntry.referenceCount;
   ++users;
   if (mode == tDispatchMode::kChildrenFirst) _notifyChildren(*memento, status, mode);
   _observers->notifyGroup(memento->getCode(), memento, status);
   if (mode == tDispatchMode::kDeviceFirst) _notifyChildren(*memento, status, mode);
   --users;
}

void tDeviceTree::_notifyChildren(tDeviceObserverMemento& memento, tStatus& status, tDispatchMode mode)
{
   tDevice* const parent = memento.getDevice();
   if (!parent->_treeEntry.node || !parent->_treeEntry.node->firstChild) return;

   // The children may have moved to a new state already, and must hear of it: the lock is waited for as long as it
   // takes.
   tDeviceObserver collector{nullptr};
   {
      tScopedLock held{_structureLock, kUntilHeld};
      _walkBelow(*parent, kFindChildren, collector);
   }
   tStatus collection;
   tSSVector<iDevice*> const children = collector.takeDevices(collection);
   status.set(asWarning(collection));

   for (iDevice* child : children) ++tDevice::from(child)->_treeEntry.referenceCount;
   for (iDevice* child : children) {
      tStatus outcome;
      memento.setDevice(tDevice::from(child));
      _notifyObservers(&memento, outcome, mode);
      status.set(asWarning(outcome));
   }
   for (iDevice* child : children) --tDevice::from(child)->_treeEntry.referenceCount;
   memento.setDevice(parent);
}

void tDevice::_notifyAttributeChanged(u32 kind, u32 index, i32* status)
{
   // Every write of the bridge type comes through here, and the search for a parent must not miss one.
   if (kind == kEventEnumeratedChanged && index == kDevBridgeType && get(kDevBridgeType) != kCodeUnknown)
      _tree->_noteBridge(*this);

   if (kind != kEvent32BitChanged || !isWatchedAttribute(index)) return;
   if (get(kDevBusType) == kBusTypeChassisModule || get(kDevBridgeType) == kBusTypeChassisModule) return;
   _tree->_raiseAttributeChanged(*this, kind, index, status);
}

void tDeviceTree::_raiseAttributeChanged(tDevice& device, u32 kind, u32 index, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;

   tObserverDeviceAttributeChangedMemento change{&device, kind, index};
   tScopedLock held{_treeLock, status};
   _notifyObservers(&change, status, tDispatchMode::kDeviceOnly);
}
