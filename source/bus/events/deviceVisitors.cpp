#include "bus/events/deviceVisitors.h"

#include <qvzor/core/tDevice.h>
#include <qvzor/core/tDeviceTree.h>
#include <qvzor/sync.h>
#include <qvzor/thread.h>

#include "log/moduleLog.h"

namespace nQVZOR170::nDeviceEvents {
namespace {

using tSpecification = tDevObserverSpecification;

template <typename iObserver>
iObserver& observerOf(tSpecification const* specification)
{
   return *static_cast<iObserver*>(specification->observer);
}

void reportLostPattern(tSpecification const& lost)
{
   constexpr char kFormat[] = "Error!  This observer specification(%p) with {type=%d, fromKernel=%d, process=%p, "
                              "pattern=%p, observer=%p} no longer has a valid device pattern!\n";
   auto* const process = reinterpret_cast<void*>(uptr{lost.process});
   auto* const pattern = reinterpret_cast<void*>(uptr{lost.pattern});
   ZOR_LOG_FAILURE(kFormat, &lost, lost.type, lost.fromKernel, process, pattern, lost.observer);
   ssprintf(kFormat, &lost, lost.type, lost.fromKernel, process, pattern, lost.observer);
}

} // namespace

void iDeviceObserverVisitor::visit(tFiledObserver* observer, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.succeeded() && matches(observer)) _notifyObserver(&observer->specification, status);
}

bool iDeviceObserverVisitor::matches(tFiledObserver* observer)
{
   tSpecification const& specification = observer->specification;
   if (concernsEveryDevice(specification)) return true;

   tDeviceTree& tree = _device()->_getTree();
   tScopedLock patternStays{tree._getStructureLock()};
   if (tDevice* const pattern = tree._findDeviceByHandle(specification.pattern))
      return pattern->_patternMatches(*_device());

   reportLostPattern(specification);
   return false;
}

void iDeviceObserverVisitor::_notifyUserOrKernel(tSpecification const* specification, i32* callerStatus)
{
   tStatus status{callerStatus};
   bool const toUser = specification->fromKernel == tSpecification::kUser;
   u32 const process = toUser ? specification->process : processGetID();
   tDevice* const device = _device();

   device->_addProcessReference(process, 1, status);
   if (status.failed()) return;

   if (toUser)
      device->_getTree()._notifyUserModeObserver(device, specification, _memento, status);
   else
      _notifyObserver(specification, status);
   if (!toUser || status.failed()) device->_removeProcessReference(process, 1, nullptr);
}

void tDeviceRemovedVisitor::_notifyObserver(tSpecification const* specification, i32*)
{
   observerOf<iObserverDeviceRemoved>(specification).observeDeviceRemoved(_device());
}

void tDeviceInsertedVisitor::_notifyObserver(tSpecification const* specification, i32*)
{
   observerOf<iObserverDeviceInserted>(specification).observeDeviceInserted(_device());
}

void tDeviceStartedVisitor::_notifyObserver(tSpecification const* specification, i32* status)
{
   if (specification->type == kEventInserted)
      observerOf<iObserverDeviceInserted>(specification).observeDeviceInserted(_device());
   else if (!observerOf<iObserverDeviceStarted>(specification).observeDeviceStarted(_device(), status))
      _event<tDeviceStartedMemento>().refuse();
}

void tDeviceConfirmStopVisitor::_notifyObserver(tSpecification const* specification, i32* status)
{
   if (!observerOf<iObserverConfirmDeviceStop>(specification).confirmDeviceStop(_device(), status))
      _event<tDeviceConfirmStopMemento>().clearConfirmation();
}

void tDeviceStoppedVisitor::_notifyObserver(tSpecification const* specification, i32* status)
{
   observerOf<iObserverDeviceStopped>(specification).observeDeviceStopped(_device(), status);
}

void tDeviceCancelStopVisitor::_notifyObserver(tSpecification const* specification, i32* status)
{
   observerOf<iObserverCancelDeviceStop>(specification).observeCancelDeviceStop(_device(), status);
}

void tDevicePowerConfirmSuspendVisitor::_notifyObserver(tSpecification const* specification, i32* status)
{
   auto& query = _event<tDevicePowerConfirmSuspendMemento>();
   auto& observer = observerOf<iObserverConfirmPowerSuspend>(specification);
   if (!observer.confirmPowerSuspend(_device(), query.getPowerLevel(), status)) query.clearConfirmation();
}

void tDevicePowerSuspendedVisitor::_notifyObserver(tSpecification const* specification, i32* status)
{
   u32 const powerLevel = _event<tDevicePowerSuspendMemento>().getPowerLevel();
   observerOf<iObserverPowerSuspend>(specification).observePowerSuspend(_device(), powerLevel, status);
}

void tDevicePowerCancelSuspendVisitor::_notifyObserver(tSpecification const* specification, i32* status)
{
   observerOf<iObserverCancelPowerSuspend>(specification).observeCancelPowerSuspend(_device(), status);
}

void tDevicePowerRestoredVisitor::_notifyObserver(tSpecification const* specification, i32* status)
{
   observerOf<iObserverPowerRestore>(specification).observePowerRestore(_device(), status);
}

void tDeviceAttributeChangedVisitor::visit(tFiledObserver* observer, i32* status)
{
   auto const& change = _event<tObserverDeviceAttributeChangedMemento>();
   tSpecification const& watched = observer->specification;
   if (change.getAttributeKind() != watched.attributeKind || change.getAttributeIndex() != watched.attributeIndex)
      return;

   if (_device()->_treeEntry.isInTree()) iDeviceObserverVisitor::visit(observer, status);
}

void tDeviceAttributeChangedVisitor::_notifyObserver(tSpecification const* specification, i32* status)
{
   auto& observer = observerOf<iObserverDeviceAttributeChanged>(specification);
   observer.observeAttributeChanged(_device(), specification->context, status);
}

} // namespace nQVZOR170::nDeviceEvents
