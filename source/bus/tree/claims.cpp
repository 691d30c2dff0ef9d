// Requests for overlapping parts of the tree take turns, so that they end as they would one after the other: each
// claims its device and all below it until their observers have heard it.
#include "bus/tree/tClaim.h"

#include <qvzor/sync.h>
#include <qvzor/thread.h>

#include "bus/tree/tTree.h"

namespace {

/// Stops at the first device that a request has claimed.
class tClaimFinder final : public iTreeObserver<tDevice*> {
public:
   bool observe(tDevice** device) override
   {
      claimant = (*device)->_treeEntry.claimingThread;
      return claimant == 0;
   }

   u32 claimant = 0;
};

} // namespace

/// Whether a request may go on now for the device and those above it, and for those below it too if asked. One that
/// the calling thread has under way there, such as a request from within an observer of another, is refused with
/// kStatusInUse: it could only end after the one that it waits for. So is one that cannot have the structure lock, with
/// the take's failure.
tDeviceTree::tTurn tDeviceTree::_turnAt(tDevice& device, bool withBelow, tStatus& status)
{
   tClaimFinder finder;
   {
      tScopedLock held{_structureLock, status};
      if (status.failed()) return tTurn::kRefused;
      for (tDevice* above = &device; above && finder.observe(&above); above = _getParent(*above)) {
      }
      if (withBelow && finder.claimant == 0) _walkBelow(device, kFindDescendants, finder);
   }

   if (finder.claimant == 0) return tTurn::kNow;
   if (finder.claimant != tThreadUtility::getCurrentThreadId()) return tTurn::kLater;
   status.set(kStatusInUse);
   return tTurn::kRefused;
}

tDevice* tDeviceTree::tClaim::take(u32 handle, tPlace place, tStatus& status)
{
   for (;;) {
      // A thread whose own request raised the counts must not wait for them.
      tDevice* device = _tree._findDeviceByHandle(handle, status);
      if (!device || _tree._turnAt(*device, true, status) == tTurn::kRefused) return nullptr;

      device = _tree._waitForDeviceRefcount(handle, place, status);
      if (!device) return nullptr;
      if (_tree._turnAt(*device, true, status) == tTurn::kNow) return hold(*device);
      _tree._sleepOnRefcounts();
   }
}

tDevice* tDeviceTree::tClaim::hold(tDevice& device)
{
   device._treeEntry.claimingThread = tThreadUtility::getCurrentThreadId();
   _device = &device;
   return _device;
}

void tDeviceTree::tClaim::release()
{
   if (!_device) return;

   _device->_treeEntry.claimingThread = 0;
   _device = nullptr;
   _tree._wakeRefcountWaiters();
}
