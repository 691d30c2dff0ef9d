// A device's streams, and the observers that are filed with the device itself.
#include "bus/device/deviceServices.h"

#include <qvzor/core/tBusResetEvent.h>
#include <qvzor/stream.h>
#include <qvzor/sync.h>

#include <optional>

using namespace nQVTOLV100;
using namespace nQVTOLV100::nDeviceEvents;

namespace {

using tGroup = nQVZOR170::nObserverManager::tObjectGroup<void*>;
using tMember = tGroup::tObjectNode;

/// True when an operation can go to the factory.
bool isReady(iStreamFactory const* factory, tStatus& status)
{
   if (!factory) status.set(kStatusNotAvailable);
   return status.succeeded();
}

tGroup* findGroup(nQVZOR170::nObserverManager::tObserverManager& observers, u32 key, tStatus& status)
{
   auto* const group = static_cast<tGroup*>(observers.getGroup(key, status));
   return group ? group : status.set(kStatusInvalidValue, nullptr);
}

/// No bus of this platform has streams, so this serves a device of any type.
iStreamFactory* _createUnsupportedStreamFactory(tStatus& status)
{
   return status.failed() ? nullptr : new (kMemDefault, status) tStreamFactoryUnsupported;
}

} // namespace

/// Takes the observer lock, unless this is an observer of a bus reset, which runs under it already. Nothing that may
/// wait, such as freeing memory, is done while the lock is held.
class tDevice::tObserverLockHold {
public:
   explicit tObserverLockHold(tDevice& device) : _device{device}, _outer{device._observerLockHolder}
   {
      if (_outer) return;
      _held.emplace(device._observerLock);
      if (_held->isHeld()) device._observerLockHolder = this;
   }

   ~tObserverLockHold()
   {
      if (_outer) return;
      if (_device._observerLockHolder == this) _device._observerLockHolder = nullptr;
      _held.reset();
      for (tMember& node : _withdrawn) delete &node;
   }

   tObserverLockHold(tObserverLockHold const&) = delete;
   tObserverLockHold& operator=(tObserverLockHold const&) = delete;

   /// Frees the node once the outermost hold has let go of the lock.
   void free(tMember* node)
   {
      if (node) (_outer ? _outer : this)->_withdrawn.append(*node);
   }

private:
   tDevice& _device;
   tObserverLockHold* const _outer;
   std::optional<tScopedLock<iSync>> _held;
   tList<tMember> _withdrawn;
};

void tDevice::_ensureStreamFactory(i32* callerStatus)
{
   // The stream operations take no lock, so a factory that a driver may be calling is not replaced.
   tStatus status{callerStatus};
   if (!_streamFactory) _streamFactory = _createUnsupportedStreamFactory(status);
}

void tDevice::_deleteStreamFactory() { delete std::exchange(_streamFactory, nullptr); }

iAsynchronousStream* tDevice::createAsynchronousStream(tStreamParameter const& parameter, i32* callerStatus)
{
   tStatus status{callerStatus};
   return isReady(_streamFactory, status) ? _streamFactory->createAsynchronousStream(parameter, this, *status)
                                          : nullptr;
}

iIsochronousStream* tDevice::createIsochronousStream(tStreamParameter const& parameter, i32* callerStatus)
{
   tStatus status{callerStatus};
   return isReady(_streamFactory, status) ? _streamFactory->createIsochronousStream(parameter, this, *status) : nullptr;
}

void tDevice::destroyAsynchronousStream(iAsynchronousStream* stream, i32* status) { _destroyStream(stream, status); }
void tDevice::destroyIsochronousStream(iIsochronousStream* stream, i32* status) { _destroyStream(stream, status); }

void tDevice::_destroyStream(iStream* stream, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (isReady(_streamFactory, status)) _streamFactory->destroyStream(stream, *status);
}

void tDevice::getTOLVDeviceDescriptor(iDescriptor* descriptor, i32* status)
{
   if (tStatus{status}.succeeded()) _getTOLVDeviceDescriptorOS(descriptor, status);
}

// The heap is out of reach under the observer lock, so in these two a node is made before it and freed after it.

void tDevice::addObserver(u32 key, void* observer, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;
   if (!observer) return status.set(kStatusInvalidObject);

   tOwned<tMember> node{new (_observers.getAllocationFlags(), status) tMember{observer}};
   if (!node) return;

   tObserverLockHold held{*this};
   if (tGroup* const group = findGroup(_observers, key, status))
      group->insert(node.release(), status);
   else
      held.free(node.release());
}

void tDevice::removeObserver(u32 key, void* observer, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;

   tObserverLockHold held{*this};
   if (tGroup* const group = findGroup(_observers, key, status)) held.free(group->remove(observer, status));
}

void tDevice::notifyObserversOfBusReset(u32 data, i32* status)
{
   if (!status || *status < 0) return;

   tBusResetMemento memento{this, data};
   tObserverLockHold held{*this};
   _observers.notifyGroup(kEventBusReset, &memento, status);
}

void tDevice::_createBusResetObserverGroup(i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;

   auto* const visitor = new (kMemNonPaged) tBusResetVisitor;
   auto* const group = visitor ? new (kMemNonPaged) tGroup{visitor, status, /* cloneVisitor */ false} : nullptr;
   if (!group) {
      delete visitor;
      return status.set(kStatusMemoryFull);
   }

   _observers.insertGroup(kEventBusReset, group, status);
   if (status.failed()) delete group;
}

void tDevice::_removeBusResetObserverGroup() { delete _observers.removeGroup(kEventBusReset, nullptr); }
