#pragma once

#include "hardware/tPciBus.h"
#include "runner/tLoadedModules.h"

#include <qvzor/deviceTree.h>

class tDeviceTree;

namespace nSim {

/// What the bus software of a real system asks of the module's device tree: to take a board out or put it back, and
/// whether it may stop or be suspended. A program that has loaded the module plays that part with these, from a task
/// of the machine; the drivers' observers run on that task, which waits for them.
///
/// Each request reaches the device and all below it, and ends with the module's status: kStatusNotAvailable for a
/// device outside the tree. A request that does not fit the device's state does nothing, and a query then answers
/// true. Requests of several tasks for overlapping devices take turns, as on a real system. The tree has no stop of its
/// own: one that was agreed to is made by taking the device out.
class tBusSoftware {
public:
   /// The module must stay loaded while this is used.
   explicit tBusSoftware(tLoadedModules const& modules);

   /// The device of a PCI function in the tree; a tRunError when there is none.
   iDevice* deviceAt(tPciAddress address) const;

   /// Takes the device out of the tree, which tells the drivers, and keeps it to be inserted again.
   void remove(iDevice* device, i32* status) const;
   void insert(iDevice* device, i32* status) const;

   /// Takes the function's device out of the tree, deletes it, and pulls the function off the bus, as a person pulls
   /// a board. A tRunError when the module refuses.
   void pull(tPciAddress address) const;

   /// False when a driver refused. The stop stays queried until `cancelStop`, either way.
   bool queryStop(iDevice* device, i32* status) const;
   void cancelStop(iDevice* device, i32* status) const;

   /// False when a driver refused. The suspend stays queried until it is made or the device restored, either way.
   bool querySuspend(iDevice* device, u32 powerLevel, i32* status) const;
   void suspend(iDevice* device, u32 powerLevel, i32* status) const;

   /// Wakes a suspended device, or cancels a suspend that was only queried.
   void restore(iDevice* device, i32* status) const;

private:
   /// The tree's own requests, which take it as their first argument.
   template <typename tResult, typename... tArguments>
   using tRequest = tResult (*)(tDeviceTree*, iDevice*, tArguments..., i32*);

   tLoadedModules const& _modules;
   iDeviceTree* const _tree;
   tRequest<bool> const _queryStop;
   tRequest<void> const _cancelStop;
   tRequest<bool, u32> const _querySuspend;
   tRequest<void, u32> const _suspend;
   tRequest<void> const _restore;
};

} // namespace nSim
