// What clients file with the bus manager: flavour factories, bus enumerators and registered objects.
#include <qvzor/core/tBusManager.h>

#include <qvzor/core/tDevice.h>
#include <qvzor/core/tDeviceTree.h>
#include <qvzor/core/tSoup.h>
#include <qvzor/sync.h>
#include <qvzor/thread.h>

#include "sync/tScopedUnlock.h"

namespace {

constexpr u32 kEnumeratorPollMs = 10;

/// Enumerators are filed under the complements of their codes, so that they never meet a flavour factory.
constexpr u32 enumeratorKey(tDevEnumeratedAttributes code) { return ~u32{code}; }

template <typename tFunction>
void* asValue(tFunction* function)
{
   return reinterpret_cast<void*>(function);
}

} // namespace

/// The codes come from clients and devices, and must neither act as wildcards nor name the manager's own records: a
/// process soup or a bus object is not a function.
void* tBusManager::_findFunction(u32 key, u32 subkey) const
{
   return subkey == tSoup::kAnySubkey || _isOwnKey(key) ? nullptr : _mainSoup->locate(key, subkey);
}

void tBusManager::_register(u32 key, u32 subkey, void* function, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;
   if (_isOwnKey(key)) return status.set(kStatusInvalidValue);

   tScopedLock held{_getLock(), status};
   if (status.succeeded()) status.set(_mainSoup->add(key, subkey, function));
}

bool tBusManager::_unregister(u32 key, u32 subkey, void* function, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return false;

   tScopedLock held{_getLock(), status};
   if (status.failed()) return false;
   void const* const filed = _findFunction(key, subkey);
   if (!filed) return status.set(kStatusNotAvailable, false);
   if (filed != function) return status.set(kStatusInvalidParameter, false);

   _mainSoup->remove(key, subkey);
   return true;
}

void tBusManager::registerBusFlavor(tDevEnumeratedAttributes busType, tBusFlavorFactory factory, i32* status)
{
   registerBusFlavor(busType, kBusVariantPure, factory, status);
}

void tBusManager::registerBusFlavor(tDevEnumeratedAttributes busType, tDevEnumeratedAttributes flavorType,
                                    tBusFlavorFactory factory, i32* status)
{
   _register(busType, flavorType, asValue(factory), status);
}

void tBusManager::unregisterBusFlavor(tDevEnumeratedAttributes busType, tBusFlavorFactory factory, i32* status)
{
   unregisterBusFlavor(busType, kBusVariantPure, factory, status);
}

void tBusManager::unregisterBusFlavor(tDevEnumeratedAttributes busType, tDevEnumeratedAttributes flavorType,
                                      tBusFlavorFactory factory, i32* status)
{
   _unregister(busType, flavorType, asValue(factory), status);
}

tBusFlavorFactory tBusManager::_findBusFlavorFactory(tDevEnumeratedAttributes busType,
                                                     tDevEnumeratedAttributes flavorType)
{
   tScopedLock held{_getLock(), kUntilHeld};
   return reinterpret_cast<tBusFlavorFactory>(_findFunction(busType, flavorType));
}

tBusFlavor* tBusManager::_createBusFlavor(iBus* bus, u32 deviceHandle)
{
   tScopedLock held{_getLock(), kUntilHeld};
   iDevice* const device = deviceHandle == kRootHandle ? _rootDevice : _deviceTree->_lookupDevice(deviceHandle);
   if (!device) return nullptr;

   tStatus status;
   tDevEnumeratedAttributes busType = device->get(kDevBusType, status);
   tDevEnumeratedAttributes variant = device->get(kDevBusVariant, status);
   if (busType == kBusTypeSimulated || variant == kBusVariantSimulated) {
      busType = kBusTypeSimulated;
      variant = kBusVariantPure;
   } else if (busType == kBusTypePCI && device->get(kDevBridgeType, status) == kBridgeTypeSync) {
      busType = kBridgeTypeSync;
   }

   tBusFlavorFactory const factory = _findBusFlavorFactory(busType, variant);
   return factory && status.succeeded() ? factory(bus, device) : nullptr;
}

void tBusManager::registerBusEnumerator(tDevEnumeratedAttributes busType, tDevEnumeratedAttributes bridgeType,
                                        tBusEnumerator enumerator, i32* status)
{
   _register(enumeratorKey(busType), enumeratorKey(bridgeType), asValue(enumerator), status);
}

void tBusManager::unregisterBusEnumerator(tDevEnumeratedAttributes busType, tDevEnumeratedAttributes bridgeType,
                                          tBusEnumerator enumerator, i32* status)
{
   if (!_unregister(enumeratorKey(busType), enumeratorKey(bridgeType), asValue(enumerator), status)) return;

   // A look that cannot have the lock tells nothing, and is made again.
   u32 const self = tThreadUtility::getCurrentThreadId();
   auto const isRunningElsewhere = [&] {
      tScopedLock held{_getLock()};
      return !held.isHeld() || _enumeratorCalls.find([&](tEnumeratorCall const& call) {
         return call.busType == busType && call.bridgeType == bridgeType && call.thread != self;
      });
   };
   while (isRunningElsewhere()) tThreadUtility::sleep(kEnumeratorPollMs);
}

/// The device is in the tree and has started by now, so its enumerator must not be left out for want of the lock.
void tBusManager::_runBusEnumerator(iDevice* device, tDevEnumeratedAttributes busType,
                                    tDevEnumeratedAttributes bridgeType)
{
   tScopedLock held{_getLock(), kUntilHeld};
   auto const enumerator =
      reinterpret_cast<tBusEnumerator>(_findFunction(enumeratorKey(busType), enumeratorKey(bridgeType)));
   if (!enumerator) return;

   tEnumeratorCall call{{}, busType, bridgeType, tThreadUtility::getCurrentThreadId()};
   _enumeratorCalls.append(call);

   // An enumerator inserts devices, and the tree lock may not be taken under this one.
   {
      tScopedUnlock unlocked{_getLockSync()};
      enumerator(device);
   }
   call.unlink();
}

i32 tBusManager::_addRegisteredObject(u32 key, u32 id, tBusRegisteredBaseClass* object)
{
   tStatus status;
   tScopedLock held{_getLock(), status};
   return status.failed() ? status.code() : _registeredObjects->add(key, id, object);
}

tBusRegisteredBaseClass* tBusManager::_findRegisteredObject(u32 key, u32 id)
{
   tScopedLock held{_getLock(), kUntilHeld};
   return static_cast<tBusRegisteredBaseClass*>(_registeredObjects->locate(key, id));
}

/// An object that is about to be freed must not stay filed.
i32 tBusManager::_removeRegisteredObject(u32 key, u32 id)
{
   tScopedLock held{_getLock(), kUntilHeld};
   return _registeredObjects->remove(key, id) ? kStatusSuccess : kStatusNotAvailable;
}

void tBusManager::_destroyAllRegisteredObjects()
{
   tScopedLock held{_getLock(), kUntilHeld};
   while (auto* const object =
             static_cast<tBusRegisteredBaseClass*>(_registeredObjects->locate(tSoup::kAnyKey, tSoup::kAnySubkey)))
      tBusRegisteredBaseClass::destroy(object);
}
