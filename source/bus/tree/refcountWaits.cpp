// Observers and enumerators run without the tree lock, and count themselves on what they use. Whoever wants to take
// that away waits here, in passes, so that a wake-up that another waiter swallowed costs no more than one of them.
#include <qvzor/core/tDevice.h>
#include <qvzor/core/tDeviceTree.h>

#include "bus/events/tObserverGroup.h"
#include "bus/tree/tHold.h"
#include "bus/tree/tTree.h"
#include "log/moduleLog.h"
#include "sync/tScopedUnlock.h"

namespace {

constexpr u32 kPassMs = 100;
constexpr u32 kPassThatLogs = 100;

} // namespace

class tDeviceTree::tDeviceGetRefcountVisitor final : public iTreeObserver<tDevice*> {
public:
   explicit tDeviceGetRefcountVisitor(tList<tHold>& holds) : _holds{holds} {}

   bool observe(tDevice** device) override
   {
      sum += (*device)->_treeEntry.referenceCount;
      for (tHold const& hold : _holds)
         if (hold.thread == _caller) callers += hold.countOf(**device);
      return true;
   }

   u32 sum = 0;
   u32 callers = 0; ///< The part of `sum` that the calling thread holds.

private:
   tList<tHold>& _holds;
   u32 const _caller = tThreadUtility::getCurrentThreadId();
};

void tDeviceTree::_waitForObserverRefcount(tFiledObserver const& observer)
{
   for (u32 pass = 1; observer.referenceCount != 0; ++pass) {
      if (pass == kPassThatLogs)
         logEvent("", kLogLevelInfo, "observerRefcount", "Observer refcount still non-zero(%d)\n",
                  observer.referenceCount);
      _sleepOnRefcounts();
   }
}

/// Returns the device once nothing uses it or its descendants, or null as soon as it is gone or no longer in `place`.
tDevice* tDeviceTree::_waitForDeviceRefcount(u32 handle, tPlace place)
{
   for (u32 pass = 1;; ++pass) {
      tDevice* const device = _findDeviceByHandle(handle);
      if (!device || device->_treeEntry.isInTree() != (place == tPlace::kInTree)) return nullptr;

      // A thread would wait for ever for what it uses itself. It may take a device out of the tree under its own
      // feet, since the device stays allocated, but not delete it.
      tDeviceGetRefcountVisitor users{_holds};
      _visitSubtree(*device, users);
      u32 const others = users.sum - (place == tPlace::kInTree ? users.callers : 0);
      if (others == 0) return device;

      if (pass == kPassThatLogs)
         logEvent("", kLogLevelInfo, "deviceRefcount", "Device refcount still non-zero(%d)\n", users.sum);
      _sleepOnRefcounts();
   }
}

u32 tDeviceTree::_heldByCaller(tDevice& device)
{
   if (_holds.empty()) return 0;

   tDeviceGetRefcountVisitor users{_holds};
   _visitSubtree(device, users);
   return users.callers;
}

void tDeviceTree::_sleepOnRefcounts()
{
   _refcountEvent->set(iSync::kEventState, false);
   tScopedUnlock unlocked{_treeLock};
   _refcountEvent->acquire(kPassMs);
}

void tDeviceTree::_wakeRefcountWaiters() { _refcountEvent->set(iSync::kEventState, true); }
