// Making devices, naming them by handle, and deleting them.
#include <qvzor/core/tDevice.h>
#include <qvzor/core/tDeviceTree.h>
#include <qvzor/sync.h>
#include <qvzor/thread.h>

#include "bus/object/pibo.h"
#include "bus/tree/tDevProcessReference.h"
#include "bus/tree/tTree.h"

namespace {

/// Finds a device whose bus object has a DMA channel that the calling thread is running an observer of.
class tObservedFinder final : public iTreeObserver<tDevice*> {
public:
   bool observe(tDevice** device) override
   {
      found = found || _isObservedByCaller((*device)->getMasterObject());
      return !found;
   }

   bool found = false;
};

/// Goes by the handle that the tree gave: kDevHandle can be written, and a pattern's may name another device.
class tDemoter final : public iTreeObserver<tDevice*> {
public:
   bool observe(tDevice** device) override
   {
      _demoteBusObject((*device)->getMasterObject());
      return true;
   }
};

} // namespace

iDevice* tDeviceTree::newDeviceObject() { return _newDevice(); }

tDevice* tDeviceTree::_newDevice(i32* callerStatus)
{
   tStatus reason{callerStatus};
   auto* const storage = static_cast<tDevice*>(_busAllocateZeroed(sizeof(tDevice)));
   if (!storage) return reason.set(kStatusMemoryFull, nullptr);

   // The handle must not lead another thread to a device that is half built.
   tScopedLock held{_structureLock, reason};
   tStatus status;
   u32 const handle = held.isHeld() ? _allocateDeviceHandle(storage, status) : kNoDeviceHandle;
   if (!held.isHeld() || status.failed()) {
      _busFree(storage);
      return reason.set(kStatusMemoryFull, nullptr);
   }

   auto* const device = ::new (storage) tDevice{this, _storage, handle, status};
   if (status.succeeded()) return device;

   _destroyDeviceObject(device);
   return reason.set(kStatusMemoryFull, nullptr);
}

u32 tDeviceTree::_allocateDeviceHandle(tDevice* device, i32* status)
{
   u32 const handle = _handles->allocate(device, status);
   return handle == kNoHandle ? kNoDeviceHandle : handle;
}

void tDeviceTree::_releaseDeviceHandle(u32 handle) { _handles->free(handle); }

tDevice* tDeviceTree::_findDeviceByHandle(u32 handle)
{
   if (handle == 0 || handle == kNoDeviceHandle) return nullptr;

   tScopedLock held{_structureLock, kUntilHeld};
   return _handles->lookup(handle);
}

tDevice* tDeviceTree::_findDeviceByHandle(u32 handle, tStatus& status)
{
   if (handle == 0 || handle == kNoDeviceHandle) return nullptr;

   tScopedLock held{_structureLock, status};
   return held.isHeld() ? _handles->lookup(handle) : nullptr;
}

iDevice* tDeviceTree::retrieveDeviceObject(u32 deviceHandle, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return nullptr;
   if (deviceHandle == kNoDeviceHandle) return status.set(kStatusInvalidHandle, nullptr);

   tScopedLock held{_structureLock, status};
   tDevice* const device = _findDeviceByHandle(deviceHandle, status);
   if (status.failed()) return nullptr;
   return device && device->_treeEntry.isInTree() ? device : status.set(kStatusNotPresent, nullptr);
}

void tDeviceTree::deleteDeviceObject(iDevice*& device) { _lockAndDeleteDeviceObject(device); }

void tDeviceTree::_lockAndDeleteDeviceObject(iDevice*& device)
{
   if (!device) return;

   // Another thread may delete the device while this one waits, so from here on only the handle is trusted.
   u32 const handle = device->getMasterObject();
   tScopedLock held{_treeLock};
   if (held.isHeld() && _deleteDeviceObject(handle)) device = nullptr;
}

void tDeviceTree::_deleteUnlessInTree(tDevice& device)
{
   iDevice* doomed = &device;
   _lockAndDeleteDeviceObject(doomed);
}

/// False when the device is in the tree and stays there, or when a lock that it needs cannot be had.
bool tDeviceTree::_deleteDeviceObject(u32 handle)
{
   // An observer of the removal would wait for itself. Its device is kept until the tree ends.
   tStatus status;
   tDevice* device = _findDeviceByHandle(handle, status);
   if (device && device->_treeEntry.removingThread == tThreadUtility::getCurrentThreadId())
      return !device->_treeEntry.isInTree();

   device = _waitForDeviceRefcount(handle, tPlace::kOutOfTree, status);
   if (!device) {
      tDevice const* const left = _findDeviceByHandle(handle, status);
      return status.succeeded() && !left;
   }

   // The demotion would reset the channel, which waits for its observers.
   tObservedFinder observed;
   _visitSubtree(*device, observed, status);
   if (status.failed() || observed.found) return false;

   // Demotion may wait for calls that need the structure lock. The tree lock alone keeps the subtree as it is.
   tDeviceTreeEntry& entry = device->_treeEntry;
   entry.deletionBegun = true;
   tDemoter demoter;
   if (entry.detachedSubtree)
      entry.detachedSubtree->traverse(kFindDescendants, nullptr, demoter);
   else
      demoter.observe(&device);
   device->_deleteStreamFactory();

   // A device whose end has begun is ended on the next try. Its process references change under both locks.
   tScopedLock held{_structureLock, status};
   if (status.failed()) return false;
   entry.deletePending = !entry.processReferences.empty();
   if (!entry.deletePending) _destroyDeviceObject(device);
   return true;
}

bool tDeviceTree::_isBeingDeleted(tDevice const& device)
{
   for (tDevice const* step = &device; step; step = _getParent(*step))
      if (step->_treeEntry.deletionBegun) return true;
   return false;
}

void tDeviceTree::_destroyDeviceObject(tDevice* device)
{
   if (!device) return;

   _releaseDeviceHandle(device->getMasterObject());

   tDeviceTreeEntry& entry = device->_treeEntry;
   entry.bridgeLink.unlink();
   for (tDevProcessReference* record : entry.processReferences) {
      _unregisterProcessReference(record);
      delete record;
   }
   if (entry.node) entry.node->data = nullptr;
   delete entry.detachedSubtree;

   std::destroy_at(device);
   _busFree(device);
}

void tDeviceTree::_destroyAllDeviceObjects()
{
   while (!_handles->empty()) _destroyDeviceObject(_handles->lookup(_handles->firstHandle()));
}
