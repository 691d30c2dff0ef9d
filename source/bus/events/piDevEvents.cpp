#include "bus/events/piDevEvents.h"

#include "bus/events/deviceVisitors.h"
#include "log/moduleLog.h"

namespace nQVZOR170::nDeviceEvents {
namespace {

template <typename tVisitor>
iFiledObserverVisitor* make(i32* status)
{
   return new (kMemDefault, status) tVisitor;
}

struct tEventKind {
   tDeviceEvent code;
   iFiledObserverVisitor* (*makeVisitor)(i32* status);
};

constexpr tEventKind kEventKinds[] = {
   {kEventInserted, make<tDeviceInsertedVisitor>},
   {kEventRemoved, make<tDeviceRemovedVisitor>},
   {kEventStarted, make<tDeviceStartedVisitor>},
   {kEventStopped, make<tDeviceStoppedVisitor>},
   {kEventSuspended, make<tDevicePowerSuspendedVisitor>},
   {kEventRestored, make<tDevicePowerRestoredVisitor>},
   {kEventConfirmSuspend, make<tDevicePowerConfirmSuspendVisitor>},
   {kEventCancelSuspend, make<tDevicePowerCancelSuspendVisitor>},
   {kEventConfirmStop, make<tDeviceConfirmStopVisitor>},
   {kEventCancelStop, make<tDeviceCancelStopVisitor>},
   {kEvent32BitChanged, make<tDeviceAttributeChangedVisitor>},
   {kEventEnumeratedChanged, make<tDeviceAttributeChangedVisitor>},
   {kEventStringChanged, make<tDeviceAttributeChangedVisitor>},
   {kEventSignalChanged, make<tDeviceAttributeChangedVisitor>},
   {kEventAddressChanged, make<tDeviceAttributeChangedVisitor>},
};

tObserverGroup* makeGroup(tEventKind const& kind, tDeviceTree& tree, tStatus& status)
{
   iFiledObserverVisitor* const visitor = kind.makeVisitor(status);
   if (!visitor) return nullptr;

   auto* const group = new (kMemDefault, status) tObserverGroup{visitor, tree, status};
   if (!group) delete visitor;
   return group;
}

void registerEvent(tEventKind const& kind, tDeviceTree& tree, nObserverManager::tObserverManager& manager,
                   tStatus& status)
{
   tObserverGroup* const group = makeGroup(kind, tree, status);
   if (!group) return ZOR_LOG_FAILURE("registerDeviceEvents: Memory full. status=%d\n", status.code());

   manager.insertGroup(kind.code, group, status);
   if (status.succeeded()) return;

   ZOR_LOG_FAILURE("registerDeviceEvents: Failed to setup device events. status=%d\n", status.code());
   delete group;
}

} // namespace

void registerDeviceEvents(tDeviceTree& tree, nObserverManager::tObserverManager& manager, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;

   for (tEventKind const& kind : kEventKinds) {
      registerEvent(kind, tree, manager, status);
      if (status.failed()) return unregisterDeviceEvents(manager);
   }
}

void unregisterDeviceEvents(nObserverManager::tObserverManager& manager)
{
   for (tEventKind const& kind : kEventKinds) delete manager.removeGroup(kind.code, nullptr);
}

iObserverDeviceInserted::~iObserverDeviceInserted() = default;
iObserverDeviceRemoved::~iObserverDeviceRemoved() = default;
iObserverDeviceStarted::~iObserverDeviceStarted() = default;
iObserverConfirmDeviceStop::~iObserverConfirmDeviceStop() = default;
iObserverDeviceStopped::~iObserverDeviceStopped() = default;
iObserverCancelDeviceStop::~iObserverCancelDeviceStop() = default;
iObserverConfirmPowerSuspend::~iObserverConfirmPowerSuspend() = default;
iObserverPowerSuspend::~iObserverPowerSuspend() = default;
iObserverCancelPowerSuspend::~iObserverCancelPowerSuspend() = default;
iObserverPowerRestore::~iObserverPowerRestore() = default;
iObserverDeviceAttributeChanged::~iObserverDeviceAttributeChanged() = default;

} // namespace nQVZOR170::nDeviceEvents
