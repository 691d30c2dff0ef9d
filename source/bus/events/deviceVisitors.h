// One visitor for each device event: it knows the observer interface of its event and what to do with the answer.
#pragma once

#include "bus/events/deviceMementos.h"
#include "bus/events/tObserverGroup.h"

namespace nQVZOR170::nDeviceEvents {

class iDeviceObserverVisitor : public iFiledObserverVisitor {
public:
   void visit(tFiledObserver* observer, i32* status) override;
   void complete(i32*) override {}

   /// True when the memento's device fits the observer's pattern. A pattern that is gone fits nothing, and is logged.
   bool matches(tFiledObserver* observer) override;

   virtual void _notifyObserver(tDevObserverSpecification const* specification, i32* status) = 0;

   /// Delivery under a process reference, which a user process keeps until it has dealt with the event. Every
   /// observer on this platform can be called directly, so dispatch does not need it.
   virtual void _notifyUserOrKernel(tDevObserverSpecification const* specification, i32* status);

protected:
   template <typename tMemento = tDeviceObserverMemento>
   tMemento& _event() const
   {
      return *static_cast<tMemento*>(_memento);
   }

   tDevice* _device() const { return _event().getDevice(); }
};

template <typename tSelf>
class tCloningVisitor : public iDeviceObserverVisitor {
public:
   iFiledObserverVisitor* cloneVisitor(i32* callerStatus) const final
   {
      tStatus status{callerStatus};
      if (status.failed()) return nullptr;

      auto* const clone = new tSelf;
      return clone ? clone : status.set(kStatusMemoryFull, nullptr);
   }
};

class tDeviceRemovedVisitor final : public tCloningVisitor<tDeviceRemovedVisitor> {
   void _notifyObserver(tDevObserverSpecification const* specification, i32* status) override;
};

class tDeviceInsertedVisitor final : public tCloningVisitor<tDeviceInsertedVisitor> {
   void _notifyObserver(tDevObserverSpecification const* specification, i32* status) override;
};

/// Also serves the observers of kEventInserted, which cannot refuse.
class tDeviceStartedVisitor final : public tCloningVisitor<tDeviceStartedVisitor> {
   void _notifyObserver(tDevObserverSpecification const* specification, i32* status) override;
};

class tDeviceConfirmStopVisitor final : public tCloningVisitor<tDeviceConfirmStopVisitor> {
   void _notifyObserver(tDevObserverSpecification const* specification, i32* status) override;
};

class tDeviceStoppedVisitor final : public tCloningVisitor<tDeviceStoppedVisitor> {
   void _notifyObserver(tDevObserverSpecification const* specification, i32* status) override;
};

class tDeviceCancelStopVisitor final : public tCloningVisitor<tDeviceCancelStopVisitor> {
   void _notifyObserver(tDevObserverSpecification const* specification, i32* status) override;
};

class tDevicePowerConfirmSuspendVisitor final : public tCloningVisitor<tDevicePowerConfirmSuspendVisitor> {
   void _notifyObserver(tDevObserverSpecification const* specification, i32* status) override;
};

class tDevicePowerSuspendedVisitor final : public tCloningVisitor<tDevicePowerSuspendedVisitor> {
   void _notifyObserver(tDevObserverSpecification const* specification, i32* status) override;
};

class tDevicePowerCancelSuspendVisitor final : public tCloningVisitor<tDevicePowerCancelSuspendVisitor> {
   void _notifyObserver(tDevObserverSpecification const* specification, i32* status) override;
};

class tDevicePowerRestoredVisitor final : public tCloningVisitor<tDevicePowerRestoredVisitor> {
   void _notifyObserver(tDevObserverSpecification const* specification, i32* status) override;
};

class tDeviceAttributeChangedVisitor final : public tCloningVisitor<tDeviceAttributeChangedVisitor> {
   /// Only for the attribute that the observer watches, and a device in the tree.
   void visit(tFiledObserver* observer, i32* status) override;
   void _notifyObserver(tDevObserverSpecification const* specification, i32* status) override;
};

} // namespace nQVZOR170::nDeviceEvents
