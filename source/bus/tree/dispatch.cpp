// How an event travels over a device and the devices below it.
#include <qvzor/sync.h>

#include "bus/events/deviceMementos.h"
#include "bus/events/tObserverGroup.h"
#include "bus/tree/tDeviceObserver.h"
#include "bus/tree/tHold.h"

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

   // An observer that is filed while the event goes down the subtree hears of later events only.
   _notifySubtree(*memento, _filings, status, mode);
}

void tDeviceTree::_notifySubtree(tDeviceObserverMemento& memento, u32 filings, tStatus& status, tDispatchMode mode)
{
   tHold held{*this, *memento.getDevice()};
   if (mode == tDispatchMode::kChildrenFirst) _notifyChildren(memento, filings, status, mode);

   // The group settles its audience before it first lets go of the tree lock.
   _filingsAtRaise = filings;
   _observers->notifyGroup(memento.getCode(), &memento, status);

   if (mode == tDispatchMode::kDeviceFirst) _notifyChildren(memento, filings, status, mode);
}

bool tDeviceTree::_wasFiledBeforeTheEvent(tFiledObserver const& observer) const
{
   // The numbers wrap, and an event is never that long under way.
   return i32(observer.filing - _filingsAtRaise) <= 0;
}

void tDeviceTree::_notifyChildren(tDeviceObserverMemento& memento, u32 filings, tStatus& status, tDispatchMode mode)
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

   tHold held{*this, children};
   for (iDevice* child : children) {
      tStatus outcome;
      memento.setDevice(tDevice::from(child));
      _notifySubtree(memento, filings, outcome, mode);
      status.set(asWarning(outcome));
   }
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
