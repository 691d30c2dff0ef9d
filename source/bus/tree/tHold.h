#pragma once

#include <qvzor/core/tDeviceTree.h>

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
