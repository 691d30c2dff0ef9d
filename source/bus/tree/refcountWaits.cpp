// Observers and enumerators run without the tree lock, and count themselves on what they use. Whoever wants to take
// that away waits here, in passes, so that a wake-up that another waiter swallowed costs no more than one of them.
//
// A wait that could only end once the waiting task itself goes on would never end: the task may be the one that holds
// what it waits for, from an observer that it is running, or hold what another waiter waits for in turn. The holds
// and the waiters say which tasks are involved, so such a wait is given up at once.
#include "bus/tree/tHold.h"

#include <qvzor/core/tDevice.h>
#include <qvzor/thread.h>

#include "bus/events/tObserverGroup.h"
#include "bus/tree/tTree.h"
#include "log/moduleLog.h"
#include "sync/tScopedUnlock.h"

#include <algorithm>

namespace {

constexpr u32 kPassMs = 100;
constexpr u32 kPassThatLogs = 100;

} // namespace

class tDeviceTree::tDeviceGetRefcountVisitor final : public iTreeObserver<tDevice*> {
public:
   bool observe(tDevice** device) override
   {
      sum += (*device)->_treeEntry.referenceCount;
      return true;
   }

   u32 sum = 0;
};

namespace {

/// Finds whether a hold includes a device of a subtree.
class tHoldFinder final : public iTreeObserver<tDevice*> {
public:
   explicit tHoldFinder(tDeviceTree::tHold const& hold) : _hold{hold} {}

   bool observe(tDevice** device) override
   {
      found = found || _hold.holds(**device);
      return !found;
   }

   bool found = false;

private:
   tDeviceTree::tHold const& _hold;
};

} // namespace

tDeviceTree::tHold::tHold(tDeviceTree& tree, std::span<iDevice* const> devices,
                          std::span<tFiledObserver* const> observers)
   : task{tThreadUtility::getCurrentThreadId()}, _tree{tree}, _devices{devices}, _observers{observers}
{
   _raise();
}

tDeviceTree::tHold::tHold(tDeviceTree& tree, tDevice& device)
   : task{tThreadUtility::getCurrentThreadId()}, _tree{tree}, _device{&device}, _devices{&_device, 1}
{
   _raise();
}

void tDeviceTree::tHold::_raise()
{
   for (iDevice* device : _devices) ++tDevice::from(device)->_treeEntry.referenceCount;
   for (tFiledObserver* observer : _observers) ++observer->referenceCount;
   _tree._holds.append(*this);
}

tDeviceTree::tHold::~tHold()
{
   while (!_observers.empty()) dropObserver();
   for (iDevice* device : _devices) --tDevice::from(device)->_treeEntry.referenceCount;
   unlink();
   _tree._wakeRefcountWaiters();
}

void tDeviceTree::tHold::dropObserver()
{
   tFiledObserver& observer = *_observers.front();
   _observers = _observers.subspan(1);
   _tree._releaseObserver(observer);
}

bool tDeviceTree::tHold::holds(tDevice const& device) const
{
   return std::ranges::find(_devices, static_cast<iDevice const*>(&device)) != _devices.end();
}

bool tDeviceTree::tHold::holds(tFiledObserver const& observer) const
{
   return std::ranges::find(_observers, &observer) != _observers.end();
}

void tDeviceTree::_waitForObserverRefcount(tFiledObserver const& observer)
{
   tWaiter waiter{*this, kNoDeviceHandle, &observer};
   for (u32 pass = 1; _isHeldForAnother(waiter); ++pass) {
      if (pass == kPassThatLogs)
         logEvent("", kLogLevelInfo, "observerRefcount", "Observer refcount still non-zero(%d)\n",
                  observer.referenceCount);
      _sleepOnRefcounts();
   }
}

/// Returns the device once nothing uses it or its descendants, or null as soon as it is gone or no longer in `place`,
/// or when the structure lock cannot be had, or with kStatusInUse when the wait would not end.
tDevice* tDeviceTree::_waitForDeviceRefcount(u32 handle, tPlace place, tStatus& status)
{
   tWaiter waiter{*this, handle, nullptr};
   for (u32 pass = 1;; ++pass) {
      tDevice* const device = _findDeviceByHandle(handle, status);
      if (!device || device->_treeEntry.isInTree() != (place == tPlace::kInTree)) return nullptr;

      tDeviceGetRefcountVisitor users;
      _visitSubtree(*device, users, status);
      if (status.failed()) return nullptr;
      if (users.sum == 0) return device;
      if (_waitsForItself(waiter)) return status.set(kStatusInUse, nullptr);

      if (pass == kPassThatLogs)
         logEvent("", kLogLevelInfo, "deviceRefcount", "Device refcount still non-zero(%d)\n", users.sum);
      _sleepOnRefcounts();
   }
}

void tDeviceTree::_sleepOnRefcounts()
{
   _refcountEvent->set(iSync::kEventState, false);
   tScopedUnlock unlocked{_treeLock};
   _refcountEvent->acquire(kPassMs);
}

void tDeviceTree::_wakeRefcountWaiters() { _refcountEvent->set(iSync::kEventState, true); }

/// True when some task that holds what the waiter waits for can only go on after the waiter has.
bool tDeviceTree::_waitsForItself(tWaiter& waiter)
{
   for (tWaiter& each : _waiters) each.seen = false;
   for (tHold& hold : _holds)
      if (_isInTheWay(hold, waiter) && _needs(hold.task, waiter.task)) return true;
   return false;
}

/// True while a task holds the observer that the waiter waits for, and can go on without the waiter.
bool tDeviceTree::_isHeldForAnother(tWaiter& waiter)
{
   for (tHold& hold : _holds) {
      if (!_isInTheWay(hold, waiter)) continue;

      for (tWaiter& each : _waiters) each.seen = false;
      if (!_needs(hold.task, waiter.task)) return true;
   }
   return false;
}

/// True when `holder` can only go on after `task` has: it is that task, or it waits for a hold of a task that needs
/// `task` in turn. A task waits in one place at a time; the waiters already seen lead nowhere, or are being followed.
bool tDeviceTree::_needs(u32 holder, u32 task)
{
   if (holder == task) return true;

   tWaiter* const waiter = _waiters.find([holder](tWaiter const& each) { return each.task == holder; });
   if (!waiter || waiter->seen) return false;
   waiter->seen = true;
   if (waiter->forClaims) return _claimNeeds(*waiter, task);
   for (tHold& hold : _holds)
      if (_isInTheWay(hold, *waiter) && _needs(hold.task, task)) return true;
   return false;
}

bool tDeviceTree::_isInTheWay(tHold const& hold, tWaiter const& waiter)
{
   if (waiter.observer) return hold.holds(*waiter.observer);

   // The search must not end for want of the lock: it would take a wait for one that ends.
   tScopedLock held{_structureLock, kUntilHeld};
   tDevice* device = _findDeviceByHandle(waiter.device);
   if (!device) return false;
   tHoldFinder finder{hold};
   if (finder.observe(&device)) _walkBelow(*device, kFindDescendants, finder);
   return finder.found;
}
