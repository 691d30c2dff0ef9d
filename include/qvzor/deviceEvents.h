// What a driver can hear about devices. It implements an observer interface and files a specification that names it
// with `iDeviceTree::addObserver` or `addObservers`.
//
// An observer runs on the thread that raises the event, without the tree's lock, and may block or use the tree. Its
// device stays put meanwhile: removing, stopping or suspending that device or an ancestor waits for the observer, and
// so does withdrawing any observer of the same event. An observer that asks one of these itself is not made to wait
// for itself: such a request of its device, or of one above it, answers kStatusInUse at once, and a withdrawal returns
// at once, the withdrawn observers of its event being called no more.
#pragma once

#include <qvzor/types.h>

class iDevice;

namespace nQVZOR170::nDeviceEvents {

enum tDeviceEvent : u32 {
   kEventRemoved = 1,         ///< iObserverDeviceRemoved
   kEventInserted = 2,        ///< iObserverDeviceInserted, which also hears kEventStarted
   kEventStarted = 32,        ///< iObserverDeviceStarted
   kEventConfirmStop = 33,    ///< iObserverConfirmDeviceStop
   kEventStopped = 34,        ///< iObserverDeviceStopped
   kEventCancelStop = 35,     ///< iObserverCancelDeviceStop
   kEventConfirmSuspend = 36, ///< iObserverConfirmPowerSuspend
   kEventSuspended = 37,      ///< iObserverPowerSuspend
   kEventCancelSuspend = 38,  ///< iObserverCancelPowerSuspend
   kEventRestored = 39,       ///< iObserverPowerRestore
   kEvent32BitChanged = 40,   ///< iObserverDeviceAttributeChanged; for kDevChassisNumber and kDevSlotNumber only

   // No attribute of these kinds can be observed.
   kEventEnumeratedChanged = 41,
   kEventStringChanged = 42,
   kEventSignalChanged = 43,
   kEventAddressChanged = 44,
};

/// Which observer wants to hear what. The tree keeps a copy, and an equal specification withdraws it.
struct tDevObserverSpecification {
   static constexpr u32 kUser = 0, kKernel = 1;
   static constexpr u32 kEveryDevice = 0;

   u32 type = 0;             ///< A tDeviceEvent.
   u32 fromKernel = kKernel; ///< Kernel observers are called before those of user processes.
   u32 process = 0;          ///< The process of a user observer.

   /// The handle of a pattern device, as for `iDeviceTree::findDeviceObjects`, which must outlive the filing.
   /// 0xFFFFFFFF also stands for every device.
   u32 pattern = kEveryDevice;

   /// Must point to the interface that goes with `type`: cast to it first if the class has several bases.
   void* observer = nullptr;

   // Read only for the attribute-changed types.
   u32 attributeIndex = 0;
   u32 attributeKind = 0; ///< The kind of attribute, by its event: set it to `type`, or the observer hears nothing.
   uptr context = 0;      ///< Handed back to the observer.

   bool operator==(tDevObserverSpecification const&) const = default;
};

static_assert(!kTargetWordSize || sizeof(tDevObserverSpecification) == 32);

class iObserverDeviceInserted {
public:
   virtual void observeDeviceInserted(iDevice* device) = 0;
   virtual ~iObserverDeviceInserted() = 0;
};

/// Called once the device is out of the tree, before the observers of kEventStopped.
class iObserverDeviceRemoved {
public:
   virtual void observeDeviceRemoved(iDevice* device) = 0;
   virtual ~iObserverDeviceRemoved() = 0;
};

class iObserverDeviceStarted {
public:
   virtual ~iObserverDeviceStarted() = 0;

   /// False, or an error in the status, takes the device out of the tree again.
   virtual bool observeDeviceStarted(iDevice* device, i32* status) = 0;
};

class iObserverConfirmDeviceStop {
public:
   virtual ~iObserverConfirmDeviceStop() = 0;

   /// False refuses.
   virtual bool confirmDeviceStop(iDevice* device, i32* status) = 0;
};

class iObserverDeviceStopped {
public:
   virtual ~iObserverDeviceStopped() = 0;
   virtual void observeDeviceStopped(iDevice* device, i32* status) = 0;
};

class iObserverCancelDeviceStop {
public:
   virtual ~iObserverCancelDeviceStop() = 0;
   virtual void observeCancelDeviceStop(iDevice* device, i32* status) = 0;
};

class iObserverConfirmPowerSuspend {
public:
   virtual ~iObserverConfirmPowerSuspend() = 0;

   /// False refuses.
   virtual bool confirmPowerSuspend(iDevice* device, u32 powerLevel, i32* status) = 0;
};

class iObserverPowerSuspend {
public:
   virtual ~iObserverPowerSuspend() = 0;
   virtual void observePowerSuspend(iDevice* device, u32 powerLevel, i32* status) = 0;
};

/// A suspend was queried, and the device restored instead.
class iObserverCancelPowerSuspend {
public:
   virtual ~iObserverCancelPowerSuspend() = 0;
   virtual void observeCancelPowerSuspend(iDevice* device, i32* status) = 0;
};

class iObserverPowerRestore {
public:
   virtual ~iObserverPowerRestore() = 0;
   virtual void observePowerRestore(iDevice* device, i32* status) = 0;
};

/// Called after each write through `iDevice` to a device in the tree, also one that changes nothing.
class iObserverDeviceAttributeChanged {
public:
   virtual void observeAttributeChanged(iDevice* device, uptr context, i32* status) = 0;
   virtual ~iObserverDeviceAttributeChanged() = 0;
};

} // namespace nQVZOR170::nDeviceEvents

using nQVZOR170::nDeviceEvents::tDevObserverSpecification;
