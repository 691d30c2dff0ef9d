// A process that was told of a device holds a reference on it, which puts off the device's deletion.
#include "bus/tree/tDevProcessReference.h"

#include <qvzor/core/tBusManager.h>
#include <qvzor/core/tDevice.h>
#include <qvzor/core/tDeviceTree.h>
#include <qvzor/core/tSoup.h>
#include <qvzor/sync.h>
#include <qvzor/thread.h>

namespace {

/// A record is filed under this key and its own address.
constexpr u32 kRegistryKey = fourCC("podt");

constexpr u32 kAllReferences = UINT32_MAX;

tDevProcessReference* recordOf(u32 process, tDeviceTreeEntry const& entry)
{
   auto const found = std::ranges::find(entry.processReferences, process, &tDevProcessReference::process);
   return found != entry.processReferences.end() ? *found : nullptr;
}

} // namespace

void tDevice::_addProcessReference(u32 process, u32 count, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;
   if (process == 0 || count == 0) return status.set(kStatusInvalidValue);

   // With both locks held, nobody sees a record that only the device or only the registry has.
   tScopedLock registry{_tree->_getStructureLock(), status};
   tScopedLock held{*_lock, status};
   if (status.failed()) return;
   if (tDevProcessReference* const known = recordOf(process, _treeEntry)) {
      known->count += count;
      return;
   }

   tOwned<tDevProcessReference> record{new tDevProcessReference{process, count, _handle}};
   if (!record || !_treeEntry.processReferences.push_back(record.get())) return status.set(kStatusMemoryFull);

   // The end of its process would never release a record that the registry lacks.
   status.set(_tree->_registerProcessReference(record.get()));
   if (status.failed())
      _treeEntry.processReferences.pop_back();
   else
      static_cast<void>(record.release()); // The device and the registry own it now.
}

void tDevice::_removeProcessReference(u32 process, u32 count, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;

   tScopedLock registry{_tree->_getStructureLock(), status};
   tScopedLock held{*_lock, status};
   if (status.failed()) return;
   tDevProcessReference* const record = recordOf(process, _treeEntry);
   if (!record || count == 0) return status.set(kStatusInvalidValue);

   record->count -= std::min(count, record->count);
   if (record->count != 0) return;

   _treeEntry.processReferences.remove(record);
   status.set(_tree->_unregisterProcessReference(record));
   delete record;
}

u32 tDevice::_getProcessReferenceCount()
{
   tScopedLock held{*_lock, kUntilHeld};
   tDevProcessReference const* const record = recordOf(sBusManager->_getProcessKey(), _treeEntry);
   return record ? record->count : 0;
}

i32 tDeviceTree::_registerProcessReference(tDevProcessReference* record)
{
   return _processReferences->add(kRegistryKey, uptr(record), record);
}

i32 tDeviceTree::_unregisterProcessReference(tDevProcessReference* record)
{
   return _processReferences->remove(kRegistryKey, uptr(record)) ? kStatusSuccess : kStatusNotAvailable;
}

/// tSoup::kAnySubkey finds the oldest record.
tDevProcessReference* tDeviceTree::_findProcessReference(uptr subkey)
{
   return static_cast<tDevProcessReference*>(_processReferences->locate(kRegistryKey, subkey));
}

/// A record that cannot be taken out goes with its device, which the destructor ends next.
void tDeviceTree::_deleteAllProcessReferences()
{
   tStatus status;
   while (tDevProcessReference const* const record = _findProcessReference(tSoup::kAnySubkey)) {
      _handles->lookup(record->deviceHandle)->_removeProcessReference(record->process, kAllReferences, status);
      if (status.failed()) return;
   }
}

void tDeviceTree::_releaseProcessReferences(u32 handle, u32 count, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;

   u32 const process = tProcessUtility::getCurrentProcessId();
   tScopedLock held{_treeLock, status};
   if (status.failed()) return;
   if (handle != kNoDeviceHandle) return _releaseReferences(process, handle, count, status);

   // A deletion may wait, and destroys the records of the devices below, so each round looks at the registry anew.
   while ((handle = _nextDeviceHeldBy(process, status)) != kNoDeviceHandle) {
      tStatus unreported;
      _releaseReferences(process, handle, kAllReferences, unreported);
   }
}

void tDeviceTree::_releaseReferences(u32 process, u32 handle, u32 count, tStatus& status)
{
   tDevice* const device = _findDeviceByHandle(handle, status);
   if (!device) return status.set(kStatusInvalidValue);

   device->_removeProcessReference(process, count, status);
   if (device->_treeEntry.deletePending) _deleteDeviceObject(handle);
}

/// The handle in a record of the process, or kNoDeviceHandle. Only the head of the registry can be read, so the
/// records of other processes are moved to its end until the first of them comes round again.
u32 tDeviceTree::_nextDeviceHeldBy(u32 process, tStatus& status)
{
   tScopedLock held{_structureLock, status};
   if (status.failed()) return kNoDeviceHandle;
   for (tDevProcessReference const* firstMoved = nullptr;;) {
      tDevProcessReference* const record = _findProcessReference(tSoup::kAnySubkey);
      if (!record || record == firstMoved) return kNoDeviceHandle;
      if (record->process == process) return record->deviceHandle;

      _unregisterProcessReference(record);
      i32 const refiling = _registerProcessReference(record);
      status.set(refiling);
      if (!firstMoved && refiling == kStatusSuccess) firstMoved = record;
   }
}
