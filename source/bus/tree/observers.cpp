// Filing and withdrawing observers, and telling new ones of the devices that are there already.
#include <qvzor/core/tDevice.h>
#include <qvzor/core/tDeviceTree.h>

#include "bus/events/deviceMementos.h"
#include "bus/events/tObserverGroup.h"
#include "bus/tree/tHold.h"
#include "sync/tScopedUnlock.h"

using namespace nQVZOR170::nDeviceEvents;

namespace {

bool canBeObserved(tDevObserverSpecification const& specification)
{
   if (!isAttributeEvent(specification.type)) return true;
   return specification.type == kEvent32BitChanged && isWatchedAttribute(specification.attributeIndex);
}

} // namespace

/// The calls that new observers are owed, an observer and a device for each.
struct tDeviceTree::tReplayPlan {
   tSSVector<tFiledObserver*> observers;
   tSSVector<iDevice*> devices;
};

void tDeviceTree::addObserver(tDevObserverSpecification const& specification, i32* callerStatus)
{
   tStatus status{callerStatus};
   tScopedLock held{_treeLock, status};
   if (status.succeeded()) _addObserverSpecification(specification, status);
}

void tDeviceTree::removeObserver(tDevObserverSpecification const& specification, i32* callerStatus)
{
   tStatus status{callerStatus};
   tScopedLock held{_treeLock, status};
   if (status.succeeded()) _discard(_removeObserverSpecification(specification, status));
}

void tDeviceTree::addObservers(tSSVector<tDevObserverSpecification const*> const& specifications, i32* callerStatus)
{
   tStatus status{callerStatus};
   tScopedLock held{_treeLock, status};
   if (status.failed()) return;

   tReplayPlan plan;
   u32 filed = 0;
   for (tDevObserverSpecification const* specification : specifications) {
      if (!specification) status.set(kStatusInvalidObject);
      if (status.failed()) break;

      if (tFiledObserver* const observer = _addObserverSpecification(*specification, status)) {
         ++filed;
         _planReplay(*observer, plan, status);
      }
   }

   if (status.succeeded()) _runReplay(plan, status);
   if (status.failed()) _withdraw(specifications, filed);
}

void tDeviceTree::removeObservers(tSSVector<tDevObserverSpecification const*> const& specifications, i32* callerStatus)
{
   tStatus status{callerStatus};
   tScopedLock held{_treeLock, status};
   if (status.succeeded()) _withdraw(specifications, specifications.size());
}

/// Takes out the first `count`, all of them before the first wait lets another event start.
void tDeviceTree::_withdraw(tSSVector<tDevObserverSpecification const*> const& specifications, u32 count)
{
   tList<tFiledObserver> withdrawn;
   for (u32 i = 0; i < count; ++i) {
      if (!specifications[i]) continue;
      if (tFiledObserver* const observer = _removeObserverSpecification(*specifications[i], nullptr))
         withdrawn.append(*observer);
   }
   for (tFiledObserver& observer : withdrawn) {
      observer.unlink();
      _discard(&observer);
   }
}

/// Deletes an observer that was taken out of its group once the other tasks that hold it have called it. The caller,
/// and any task that waits for the caller, call it no more; the last of them to let go deletes it.
void tDeviceTree::_discard(tFiledObserver* observer)
{
   if (!observer) return;

   _discard(observer->chained.release());
   _waitForObserverRefcount(*observer);
   observer->withdrawn = true;
   if (observer->referenceCount == 0) delete observer;
}

void tDeviceTree::_releaseObserver(tFiledObserver& observer)
{
   if (--observer.referenceCount == 0 && observer.withdrawn) delete &observer;
   _wakeRefcountWaiters();
}

tObserverGroup* tDeviceTree::_getGroup(u32 event, tStatus& status)
{
   auto* const group = static_cast<tObserverGroup*>(_observers->getGroup(event, status));
   return group ? group : status.set(kStatusInvalidValue, nullptr);
}

tFiledObserver* tDeviceTree::_addObserverSpecification(tDevObserverSpecification const& specification,
                                                       i32* callerStatus)
{
   tStatus status{callerStatus};
   if (!specification.observer) status.set(kStatusInvalidObject);
   if (!canBeObserved(specification)) status.set(kStatusInvalidValue);
   tObserverGroup* const group = _getGroup(specification.type, status);
   if (!group) return nullptr;
   if (specification.type != kEventInserted) return group->insertSpecification(specification, status);

   tObserverGroup* const started = _getGroup(kEventStarted, status);
   if (!started->insertSpecification(specification, status)) return nullptr;

   tFiledObserver* const observer = group->insertSpecification(specification, status);
   if (!observer) delete started->removeSpecification(specification, nullptr);
   return observer;
}

tFiledObserver* tDeviceTree::_removeObserverSpecification(tDevObserverSpecification const& specification,
                                                          i32* callerStatus)
{
   tStatus status{callerStatus};
   tObserverGroup* const group = _getGroup(specification.type, status);
   tFiledObserver* const observer = group ? group->removeSpecification(specification, status) : nullptr;

   if (observer && specification.type == kEventInserted)
      observer->chained.reset(_getGroup(kEventStarted, status)->removeSpecification(specification, status));
   return observer;
}

void tDeviceTree::_planReplay(tFiledObserver& observer, tReplayPlan& plan, tStatus& status)
{
   tDevObserverSpecification const& specification = observer.specification;
   if (specification.type != kEventInserted && specification.type != kEventStarted) return;

   tDevice const* const pattern = _findDeviceByHandle(specification.pattern, status);
   if (!pattern && !concernsEveryDevice(specification)) return;

   // From the end, so that parents come before their children.
   for (auto found = findDeviceObjects(kFindDescendants, pattern, nullptr, status); !found.empty();)
      if (!plan.observers.push_back(&observer) || !plan.devices.push_back(found.pop_back()))
         return status.set(kStatusMemoryFull);
}

void tDeviceTree::_runReplay(tReplayPlan const& plan, tStatus& status)
{
   tHold held{*this, plan.devices, plan.observers};
   for (u32 call = 0; call < plan.devices.size(); ++call) {
      tFiledObserver const& observer = *plan.observers[call];
      if (!observer.withdrawn) {
         tStatus outcome;
         {
            tScopedUnlock unlocked{_treeLock};
            _replay(*tDevice::from(plan.devices[call]), observer.specification, outcome);
         }
         status.set(outcome.code());
      }

      // An observer that has heard all that it is owed can be withdrawn, also by one that comes after it.
      held.dropObserver();
   }
}

void tDeviceTree::_replay(tDevice& device, tDevObserverSpecification const& specification, tStatus& status)
{
   if (specification.fromKernel != tDevObserverSpecification::kKernel) {
      device._addProcessReference(specification.process, 1, status);
      if (status.failed()) return;

      tDeviceObserverMemento memento{specification.type, &device};
      _notifyUserModeObserver(&device, &specification, &memento, status);
      if (status.failed()) device._removeProcessReference(specification.process, 1, nullptr);
   } else if (specification.type == kEventInserted) {
      static_cast<iObserverDeviceInserted*>(specification.observer)->observeDeviceInserted(&device);
   } else {
      tStatus unheeded;
      static_cast<iObserverDeviceStarted*>(specification.observer)->observeDeviceStarted(&device, unheeded);
   }
}
