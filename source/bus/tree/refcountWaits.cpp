// Observers and enumerators run without the tree lock, and count themselves on what they use. Whoever wants to take
// that away waits here, in passes, so that a wake-up that another waiter swallowed costs no more than one of them.
#include <qvzor/core/tDevice.h>
#include <qvzor/core/tDeviceTree.h>

#include "bus/events/tObserverGroup.h"
#include "bus/tree/tTree.h"
#include "log/moduleLog.h"
#include "sync/tScopedUnlock.h"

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

void tDeviceTree::_waitForObserverRefcount(tFiledObserver const& observer)
{
   for (u32 pass = 1; observer.referenceCount != 0; ++pass) {
      if (pass == kPassThatLogs)
         logEvent("", kLogLevelInfo, "observerRefcount", "Observer refcount still non-zero(%d)\n",
                  observer.referenceCount);
      _sleepOnRefcounts();
   }
}

/// Returns the device once nothing uses it or its descendants, or null as soon as it is gone or no longer in `place`,
/// or when the structure lock cannot be had.
tDevice* tDeviceTree::_waitForDeviceRefcount(u32 handle, tPlace place, tStatus& status)
{
   for (u32 pass = 1;; ++pass) {
      tDevice* const device = _findDeviceByHandle(handle, status);
      if (!device || device->_treeEntry.isInTree() != (place == tPlace::kInTree)) return nullptr;

      tDeviceGetRefcountVisitor users;
      _visitSubtree(*device, users, status);
      if (status.failed()) return nullptr;
      if (users.sum == 0) return device;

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
