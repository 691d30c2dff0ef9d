#pragma once

#include <qvzor/core/tDeviceTree.h>
#include <qvzor/thread.h>

#include <span>

/// What a task keeps in use while it calls observers or an enumerator without the tree lock. The counts of the devices
/// and observers are raised, so that nobody takes them away meanwhile; and a wait for them learns from the hold which
/// task it waits for. It is made and ended under the tree lock.
class tDeviceTree::tHold : public tListLink {
public:
   /// The spans must outlive the hold. An observer is named once for each call that it is owed.
   tHold(tDeviceTree& tree, std::span<iDevice* const> devices, std::span<tFiledObserver* const> observers = {});
   tHold(tDeviceTree& tree, tDevice& device);
   ~tHold();

   /// Lets go of the first observer that it still holds. One that was withdrawn meanwhile may be deleted.
   void dropObserver();

   bool holds(tDevice const& device) const;
   bool holds(tFiledObserver const& observer) const;

   u32 const task;

private:
   void _raise();

   tDeviceTree& _tree;
   iDevice* _device = nullptr; ///< The device of the second form.
   std::span<iDevice* const> _devices;
   std::span<tFiledObserver* const> _observers;
};

/// A task that waits: for the holds on a device and the devices below it, or on an observer; or for the claims of
/// other requests around a device, and above the parent that it is to be inserted under. It lives under the tree lock.
struct tDeviceTree::tWaiter : tListLink {
   tWaiter(tDeviceTree& tree, u32 deviceHandle, tFiledObserver const* filed)
      : task{tThreadUtility::getCurrentThreadId()}, device{deviceHandle}, observer{filed}
   {
      tree._waiters.append(*this);
   }

   tWaiter(tDeviceTree& tree, u32 deviceHandle, u32 parentHandle, tForClaims)
      : task{tThreadUtility::getCurrentThreadId()}, device{deviceHandle}, parent{parentHandle}, forClaims{true}
   {
      tree._waiters.append(*this);
   }

   ~tWaiter() { unlink(); }

   u32 const task;
   u32 const device;
   tFiledObserver const* const observer = nullptr;
   u32 const parent = kNoDeviceHandle;
   bool const forClaims = false;
   bool seen = false; ///< Already looked at in the search that is under way.
};
