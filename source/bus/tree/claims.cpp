// Requests for overlapping parts of the tree take turns, so that they end as they would one after the other: each
// claims its device and all below it until their observers have heard it.
//
// A request that would wait for a claim of its own task, from an observer of that task's request, or of a task that
// waits for it in turn, could never go on. The waiters say who waits for what, so such a request gives up at once.
#include "bus/tree/tClaim.h"

#include <qvzor/sync.h>
#include <qvzor/thread.h>

#include "bus/tree/tHold.h"
#include "bus/tree/tTree.h"

/// Looks at the claims of the devices that it is shown, and stops at one whose task needs the given task, so that a
/// wait for it would not end.
class tDeviceTree::tClaimFinder final : public iTreeObserver<tDevice*> {
public:
   /// A search that is `fresh` is a search of its own; otherwise it goes on with the one that is under way.
   tClaimFinder(tDeviceTree& tree, u32 task, bool fresh) : _tree{tree}, _task{task}, _fresh{fresh} {}

   bool observe(tDevice** device) override
   {
      u32 const claimant = (*device)->_treeEntry.claimingThread;
      if (claimant == 0) return true;

      claimed = true;
      if (_fresh)
         for (tWaiter& each : _tree._waiters) each.seen = false;
      needsTask = _tree._needs(claimant, _task);
      return !needsTask;
   }

   bool claimed = false;
   bool needsTask = false;

private:
   tDeviceTree& _tree;
   u32 _task;
   bool _fresh;
};

/// Shows the visitor the device, those above it and, if asked, those below it, until it answers false. The caller
/// holds the structure lock.
void tDeviceTree::_visitAround(tDevice& device, bool withBelow, iTreeObserver<tDevice*>& visitor)
{
   bool goesOn = true;
   for (tDevice* above = &device; above && goesOn; above = _getParent(*above)) goesOn = visitor.observe(&above);
   if (goesOn && withBelow) _walkBelow(device, kFindDescendants, visitor);
}

/// Whether a request may go on now for the device and those above it, and for those below it too if asked. Its turn
/// is refused with kStatusInUse where the wait would be for the calling task itself: a claim of its own, or of a task
/// that waits for it. So is one that cannot have the structure lock, with the take's failure.
tDeviceTree::tTurn tDeviceTree::_turnAt(tDevice& device, bool withBelow, tStatus& status)
{
   tScopedLock held{_structureLock, status};
   if (status.failed()) return tTurn::kRefused;

   tClaimFinder finder{*this, tThreadUtility::getCurrentThreadId(), true};
   _visitAround(device, withBelow, finder);
   if (finder.needsTask) {
      status.set(kStatusInUse);
      return tTurn::kRefused;
   }
   return finder.claimed ? tTurn::kLater : tTurn::kNow;
}

/// Lets other tasks see what the calling task waits for while it sleeps.
void tDeviceTree::_sleepUntilTurn(u32 handle, u32 parentHandle)
{
   tWaiter waiter{*this, handle, parentHandle, tForClaims{}};
   _sleepOnRefcounts();
}

/// True when a claim in the waiter's way is another task's that needs `task`, in the search under way.
bool tDeviceTree::_claimNeeds(tWaiter const& waiter, u32 task)
{
   // The search must not end for want of the lock: it would take a wait for one that ends.
   tScopedLock held{_structureLock, kUntilHeld};
   tClaimFinder finder{*this, task, false};
   if (tDevice* const device = _findDeviceByHandle(waiter.device)) _visitAround(*device, true, finder);
   if (tDevice* const parent = _findDeviceByHandle(waiter.parent); parent && !finder.needsTask)
      _visitAround(*parent, false, finder);
   return finder.needsTask;
}

tDevice* tDeviceTree::tClaim::take(u32 handle, tPlace place, tStatus& status)
{
   for (;;) {
      // A task whose own request raised the counts must not wait for them.
      tDevice* device = _tree._findDeviceByHandle(handle, status);
      if (!device || _tree._turnAt(*device, true, status) == tTurn::kRefused) return nullptr;

      device = _tree._waitForDeviceRefcount(handle, place, status);
      if (!device) return nullptr;
      tTurn const turn = _tree._turnAt(*device, true, status);
      if (turn == tTurn::kNow) return hold(*device);
      if (turn == tTurn::kRefused) return nullptr;
      _tree._sleepUntilTurn(handle, kNoDeviceHandle);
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
