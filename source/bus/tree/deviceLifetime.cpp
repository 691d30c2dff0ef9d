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

tDevice* tDeviceTree::_newDevice()
{
   auto* const storage = static_cast<tDevice*>(_busAllocateZeroed(sizeof(tDevice)));
   if (!storage) return nullptr;

   // The handle must not lead another thread to a device that is half built.
   tScopedLock held{_structureLock};
   tStatus status;
   u32 const handle = _allocateDeviceHandle(storage, status);
   if (status.failed()) {
      _busFree(storage);
      return nullptr;
   }

   auto* const device = ::new (storage) tDevice{this, _storage, handle, status};
   if (status.succeeded()) return device;

   _destroyDeviceObject(device);
   return nullptr;
}

u32 tDeviceTree::_allocateDeviceHandle(tDevice* device, i32* status)
{
   tScopedLock held{_structureLock};
   u32 const handle = _handles->allocate(device, status);
   return handle == kNoHandle ? kNoDeviceHandle : handle;
}

void tDeviceTree::_releaseDeviceHandle(u32 handle)
{
   tScopedLock held{_structureLock};
   _handles->free(handle);
}

tDevice* tDeviceTree::_findDeviceByHandle(u32 handle)
{
   if (handle == 0 || handle == kNoDeviceHandle) return nullptr;

   tScopedLock held{_structureLock};
   return _handles->lookup(handle);
}

iDevice* tDeviceTree::retrieveDeviceObject(u32 deviceHandle, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return nullptr;
   if (deviceHandle == kNoDeviceHandle) return status.set(kStatusInvalidHandle, nullptr);

   tScopedLock held{_structureLock};
   tDevice* const device = _findDeviceByHandle(deviceHandle);
   return device && device->_treeEntry.isInTree() ? device : status.set(kStatusNotPresent, nullptr);
}

void tDeviceTree::deleteDeviceObject(iDevice*& device) { _lockAndDeleteDeviceObject(device); }

void tDeviceTree::_lockAndDeleteDeviceObject(iDevice*& device)
{
   if (!device) return;

   // Another thread may delete the device while this one waits, so from here on only the handle is trusted.
   u32 const handle = device->getMasterObject();
   tScopedLock held{_treeLock};
   if (_deleteDeviceObject(handle)) device = nullptr;
}

void tDeviceTree::_deleteUnlessInTree(tDevice& device)
{
   iDevice* doomed = &device;
   _lockAndDeleteDeviceObject(doomed);
}

/// False when the device is in the tree and stays there.
bool tDeviceTree::_deleteDeviceObject(u32 handle)
{
   // An observer of the removal would wait for itself. Its device is kept until the tree ends.
   tDevice* device = _findDeviceByHandle(handle);
   if (device && device->_treeEntry.removingThread == tThreadUtility::getCurrentThreadId())
      return !device->_treeEntry.isInTree();

   tStatus unreported;
   device = _waitForDeviceRefcount(handle, tPlace::kOutOfTree, unreported);
   if (!device) return _findDeviceByHandle(handle) == nullptr;

   // The demotion would reset the channel, which waits for its observers.
   tObservedFinder observed;
   _visitSubtree(*device, observed);
   if (observed.found) return false;

   // Demotion may wait for calls that need the structure lock. The tree lock alone keeps the subtree as it is.
   tDeviceTreeEntry& entry = device->_treeEntry;
   entry.deletionBegun = true;
   tDemoter demoter;
   if (entry.detachedSubtree)
      entry.detachedSubtree->traverse(kFindDescendants, nullptr, demoter);
   else
      demoter.observe(&device);
   device->_deleteStreamFactory();

   entry.deletePending = !device->_hasNoProcessReferences();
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

   tScopedLock held{_structureLock};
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
   tScopedLock held{_structureLock};
   while (!_handles->empty()) _destroyDeviceObject(_handles->lookup(_handles->firstHandle()));
}
