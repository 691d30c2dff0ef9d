// Stop and power requests. Each moves a device and all below it to a new state, and tells their observers.
#include <qvzor/core/tDevice.h>
#include <qvzor/core/tDeviceTree.h>
#include <qvzor/sync.h>

#include "bus/events/deviceMementos.h"
#include "bus/tree/tClaim.h"
#include "bus/tree/tTree.h"

using namespace nQVZOR170::nDeviceEvents;

class tDeviceTree::tDeviceStateVisitor final : public iTreeObserver<tDevice*> {
public:
   tDeviceStateVisitor(tDevAttribute64Bit attribute, u64 value) : _attribute{attribute}, _value{value} {}

   bool observe(tDevice** device) override
   {
      (*device)->_setAttribute64Bit(_attribute, _value, status);
      return true;
   }

   tStatus status;

private:
   tDevAttribute64Bit _attribute;
   u64 _value;
};

/// What all requests share: the checks, the tree lock, and the wait until no observer is using the devices and no
/// other request is under way for them.
class tDeviceTree::tStateRequest {
public:
   tStateRequest(tDeviceTree& tree, iDevice* device, i32* callerStatus)
      : _tree{tree}, _status{callerStatus}, _handle{device && _status.succeeded() ? device->getMasterObject() : 0},
        _held{tree._treeLock, _status}, _claim{tree}
   {
      if (!device) _status.set(kStatusInvalidObject);
      if (_status.succeeded()) _device = _claim.take(_handle, tPlace::kInTree, _status);
      if (!_device) _status.set(kStatusNotAvailable);
   }

   tDevice* device() const { return _device; }

   /// All three are false for a request that has failed.
   bool isIn(tDevPowerPhase phase) { return _device && _phaseOf(kDevPowerState) == phase; }
   bool isIn(tDevStopPhase phase) { return _device && _phaseOf(kDevStopState) == phase; }
   bool isAwake() { return isIn(kPowerWorking) || isIn(kPowerSuspendQueried); }

   void enter(tDevPowerPhase phase, u32 powerLevel) { _propagate(kDevPowerState, {phase, powerLevel}); }
   void enter(tDevStopPhase phase) { _propagate(kDevStopState, {phase, 0}); }

   /// Once the observers have heard of it, the state must follow, whatever it takes.
   void settle(tDevPowerPhase phase, u32 powerLevel) { _propagate(kDevPowerState, {phase, powerLevel}, true); }

   void raise(tDeviceObserverMemento& memento, tDispatchMode mode) { _tree._notifyObservers(&memento, _status, mode); }

   void raise(tDeviceEvent event, tDispatchMode mode)
   {
      tDeviceObserverMemento memento{event, _device};
      raise(memento, mode);
   }

private:
   u32 _phaseOf(tDevAttribute64Bit state) { return _device->_getAttribute64Bit(state, _status).high; }

   /// Has a status of its own: an observer's error must not leave a device in another state than its children. A walk
   /// that cannot have the structure lock writes nothing, and a request that has told nobody yet gives up.
   void _propagate(tDevAttribute64Bit state, u64 value, bool told = false)
   {
      tDeviceStateVisitor writer{state, value};
      tStatus walk;
      do {
         walk.overwrite(kStatusSuccess);
         _tree._visitSubtree(*_device, writer, walk);
      } while (told && walk.failed());
      _status.set(walk.code());
      _status.set(writer.status.code());
   }

   tDeviceTree& _tree;
   tStatus _status;
   u32 _handle; ///< Read before the lock is waited for, since the device may go meanwhile.
   tScopedLock<iSync> _held;
   tClaim _claim;
   tDevice* _device = nullptr;
};

bool tDeviceTree::queryDeviceObjectForStop(iDevice* device, i32* status)
{
   tStateRequest request{*this, device, status};
   if (!request.isIn(kPowerWorking)) return true;

   tDeviceConfirmStopMemento query{request.device()};
   request.enter(kStopQueried);
   request.raise(query, tDispatchMode::kChildrenFirst);
   return query.isConfirmed();
}

void tDeviceTree::cancelDeviceStop(iDevice* device, i32* status)
{
   tStateRequest request{*this, device, status};
   if (!request.isIn(kStopQueried)) return;

   request.enter(kStopNotQueried);
   request.raise(kEventCancelStop, tDispatchMode::kDeviceFirst);
}

bool tDeviceTree::queryDeviceObjectForSuspend(iDevice* device, u32 powerLevel, i32* status)
{
   tStateRequest request{*this, device, status};
   if (!request.isIn(kPowerWorking)) return true;

   tDevicePowerConfirmSuspendMemento query{request.device(), powerLevel};
   request.enter(kPowerSuspendQueried, powerLevel);
   request.raise(query, tDispatchMode::kChildrenFirst);
   return query.isConfirmed();
}

void tDeviceTree::suspendDeviceObject(iDevice* device, u32 powerLevel, i32* status)
{
   tStateRequest request{*this, device, status};
   if (!request.isAwake()) return;

   tDevicePowerSuspendMemento suspended{request.device(), powerLevel};
   request.enter(kPowerSuspended, powerLevel);
   request.raise(suspended, tDispatchMode::kChildrenFirst);
}

void tDeviceTree::restoreDeviceObject(iDevice* device, i32* status)
{
   tStateRequest request{*this, device, status};
   bool const suspended = request.isIn(kPowerSuspended);
   if (!suspended && !request.isIn(kPowerSuspendQueried)) return;

   request.raise(suspended ? kEventRestored : kEventCancelSuspend, tDispatchMode::kDeviceFirst);
   request.settle(kPowerWorking, kPowerLevelFull);
}

void tDeviceTree::suspendDeviceObjectForLegacyObservers(iDevice* device, u32, i32* status)
{
   tStateRequest request{*this, device, status};
   if (request.isAwake()) request.raise(kEventRemoved, tDispatchMode::kChildrenFirst);
}

void tDeviceTree::restoreDeviceObjectForLegacyObservers(iDevice* device, i32* status)
{
   tStateRequest request{*this, device, status};
   if (request.isIn(kPowerSuspended)) request.raise(kEventInserted, tDispatchMode::kDeviceFirst);
}
