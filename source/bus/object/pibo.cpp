// The life of bus objects: the factory, release and demotion.
#include "bus/object/pibo.h"

#include "bus/object/tBusAntiquated.h"
#include "bus/object/tBusTeardown.h"
#include "bus/object/tBusWrapper.h"

#include <qvzor/core/tBusManager.h>
#include <qvzor/core/tDevice.h>
#include <qvzor/core/tDeviceTree.h>
#include <qvzor/core/tInterruptGroup.h>
#include <qvzor/sync.h>

static_assert(sizeof(tBusShell) <= sizeof(tBus), "a shell is built in the storage of the object that it replaces");

namespace {

struct tBusKind {
   bool antiquated = false;
   bool wrapped = false;
};

/// True also when there is no parent to ask.
bool isParentKnownToOS(iDevice& device)
{
   tSSVector<iDevice*> const parents =
      iDeviceTree::getDeviceTree()->findDeviceObjects(iDeviceTree::kFindParent, nullptr, &device, nullptr);
   if (parents.empty()) return true;

   for (tDevAttributeOS code : {kDevOSDeviceObject, kDevOSHandle, kDevOSSlot}) {
      if (void* const bytes = parents.front()->get(code, nullptr)) {
         _memDelete(bytes);
         return true;
      }
   }
   return false;
}

tBusKind chooseKind(iDevice& device, tStatus& status)
{
   tDevEnumeratedAttributes const type = device.get(kDevBusType);
   tDevEnumeratedAttributes const variant = device.get(kDevBusVariant);
   if (type == kBusTypeIPv4 || variant == kBusVariantTOLV) return status.set(kStatusNotSupported, tBusKind{});

   if (type == kBusTypeUSB) return {.antiquated = variant == kBusVariantPure, .wrapped = true};
   if (type == kBusTypePCI && variant == kBusVariant1394)
      return {.antiquated = !isParentKnownToOS(device), .wrapped = true};
   return {.antiquated = type == kBusTypeRS232 || type == kBusTypeVXI || type == kBusTypeTulp};
}

/// Takes over the reference to `bus`, also when it fails.
iBus* wrap(u32 deviceHandle, iBus* bus, tStatus& status)
{
   if (auto* const wrapper = new tBusWrapper{deviceHandle, tBusShell::from(bus)}) return wrapper;

   busDeleteBusObject(bus);
   return status.set(kStatusMemoryFull, nullptr);
}

iBus* build(u32 deviceHandle, tBusKind kind, tStatus& status)
{
   i32 result = kStatusMemoryFull;
   iBus* bus = kind.antiquated ? new tBusAntiquated{deviceHandle, result} : new tBus{deviceHandle, result};
   if (result < 0) status.set(result);
   if (kind.wrapped && status.succeeded()) bus = wrap(deviceHandle, bus, status);
   sBusManager->_registerBusObject(deviceHandle, bus, status);
   if (status.succeeded()) return status.set(result, bus);

   // Not a plain delete: the flavour may already have had windows reserved in the name of the process.
   busDeleteBusObject(bus);
   return nullptr;
}

/// Whether the caller's reference is the only one.
bool isLastReference(tBusShell const& bus)
{
   tScopedLock held{sBusManager->_getLock(), kUntilHeld};
   return bus._getReferenceCount() == 1;
}

/// The object filed under the handle, with one more reference, or null.
tBusShell* retain(u32 deviceHandle)
{
   tScopedLock held{sBusManager->_getLock()};
   tBusShell* const bus = tBusShell::from(sBusManager->_findBusObject(deviceHandle));
   if (bus) bus->_addReference();
   return bus;
}

} // namespace

iBus* _newBusObject(u32 deviceHandle, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return nullptr;
   if (deviceHandle == kNoDeviceHandle) return status.set(kStatusInvalidHandle, nullptr);
   if (!sBusManager) return status.set(kStatusNotAvailable, nullptr);

   // This is the tree's structure lock too, so the device cannot leave meanwhile.
   tScopedLock held{sBusManager->_getLock()};
   iDevice* device = nullptr;
   if (deviceHandle != tBusManager::kRootHandle) {
      device = iDeviceTree::getDeviceTree()->retrieveDeviceObject(deviceHandle, status);
      if (!device) return status.set(kStatusInvalidHandle, nullptr);
      if (tDeviceTree::_isBeingDeleted(*tDevice::from(device))) return status.set(kStatusNotPresent, nullptr);
   } else if (!sBusManager->_getRootDevice()) {
      return status.set(kStatusNotPresent, nullptr);
   }
   if (tBusShell* const existing = retain(deviceHandle)) return existing;

   tBusKind const kind = device ? chooseKind(*device, status) : tBusKind{};
   return status.failed() ? nullptr : build(deviceHandle, kind, status);
}

iBus* busNewBusObject(u32 deviceHandle, i32* status) { return _newBusObject(deviceHandle, status); }

iBus* busNewBusObject(u32 deviceHandle) { return _newBusObject(deviceHandle, nullptr); }

void busDeleteBusObject(iBus*& bus)
{
   if (!bus) return;

   tBusShell* const object = tBusShell::from(std::exchange(bus, nullptr));
   if (isLastReference(*object)) {
      // A channel's reset would wait for the observer that calls: the object goes once the observer's interrupt has
      // been served.
      if (void* const interrupt = object->_channelInterruptOfCaller()) {
         static_cast<tInterruptGroup::tISRData*>(interrupt)->releasedAfterwards = object;
         return;
      }
      object->_resetHeldChannels();
   }

   tBusTeardown teardown;
   if (object->_dropReference() != 0) return;

   // Neither a wrapped object nor a demoted wrapper is filed.
   u32 const handle = object->_getDeviceHandle();
   if (sBusManager->_findBusObject(handle) == object) sBusManager->_unregisterBusObject(handle, object, nullptr);
   sBusManager->_dropBusProcessData(object);
   teardown.destroy(object);
}

bool _isObservedByCaller(u32 deviceHandle)
{
   tScopedLock held{sBusManager->_getLock(), kUntilHeld};
   tBusShell* const bus = tBusShell::from(sBusManager->_findBusObject(deviceHandle));
   return bus && bus->_channelInterruptOfCaller();
}

void _demoteBusObject(u32 deviceHandle)
{
   if (deviceHandle == kNoDeviceHandle) return;

   // The root device can have a bus object under each of its two handles.
   if (sBusManager->_forgetRootDevice(deviceHandle)) _demoteBusObject(tBusManager::kRootHandle);

   tBusShell* const bus = retain(deviceHandle);
   if (!bus) return;

   // Without the manager's lock, which a call in flight may need in order to finish, as may the channels' observers.
   bus->_drainCalls();
   bus->_resetHeldChannels();

   tBusTeardown const teardown;
   iBus* demoted = bus;
   if (tBusDemotionState const state = bus->_prepareForDemotion(); state.valid) {
      bus->~tBusShell();
      demoted = ::new (bus) tBusShell{state};
   }
   busDeleteBusObject(demoted);
}
