// A process that was told of a device holds a reference on it, which puts off the device's deletion.
#include "bus/tree/tDevProcessReference.h"

#include <qvzor/core/tBusManager.h>
#include <qvzor/core/tDevice.h>
#include <qvzor/core/tDeviceTree.h>
#include <qvzor/sync.h>
#include <qvzor/thread.h>

namespace {

/// The link that leads to the record of the process, or the null one at the chain's end.
tDevProcessReference*& linkOf(u32 process, tDeviceTreeEntry& entry)
{
   tDevProcessReference** link = &entry.processReferences;
   while (*link && (*link)->process != process) link = &(*link)->nextOfDevice;
   return *link;
}

} // namespace

void tDevice::_addProcessReference(u32 process, u32 count, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;
   if (process == 0 || count == 0) return status.set(kStatusInvalidValue);

   tScopedLock registry{_tree->_getStructureLock()};
   tScopedLock held{*_lock};
   tDevProcessReference*& record = linkOf(process, _treeEntry);
   if (!record) {
      record = new tDevProcessReference{process, _handle};
      if (!record) return status.set(kStatusMemoryFull);
      _tree->_registerProcessReference(*record);
   }
   record->count += count;
}

void tDevice::_removeProcessReference(u32 process, u32 count, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;

   tScopedLock registry{_tree->_getStructureLock()};
   tScopedLock held{*_lock};
   tDevProcessReference*& record = linkOf(process, _treeEntry);
   if (!record || count == 0) return status.set(kStatusInvalidValue);

   if (count < record->count)
      record->count -= count;
   else
      tDevProcessReference::discard(record);
}

u32 tDevice::_getProcessReferenceCount()
{
   tScopedLock held{*_lock};
   tDevProcessReference const* const record = linkOf(sBusManager->_getProcessKey(), _treeEntry);
   return record ? record->count : 0;
}

void tDeviceTree::_registerProcessReference(tDevProcessReference& record) { _processReferences.append(record); }

void tDeviceTree::_releaseProcessReferences(u32 handle, u32 count, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;

   u32 const process = tProcessUtility::getCurrentProcessId();
   tScopedLock held{_treeLock};
   if (handle == kNoDeviceHandle)
      _releaseAllReferences(process);
   else
      _releaseReferences(process, handle, count, status);
}

void tDeviceTree::_releaseReferences(u32 process, u32 handle, u32 count, tStatus& status)
{
   tDevice* const device = _findDeviceByHandle(handle);
   if (!device) return status.set(kStatusInvalidValue);

   device->_removeProcessReference(process, count, status);
   if (device->_treeEntry.deletePending) _deleteDeviceObject(handle);
}

void tDeviceTree::_releaseAllReferences(u32 process)
{
   // Releasing one record may destroy others, with the devices below a deleted one, so they queue up apart.
   tScopedLock registry{_structureLock};
   tList<tDevProcessReference> queue;
   for (tDevProcessReference& record : _processReferences) {
      if (record.process != process) continue;
      record.unlink();
      queue.append(record);
   }

   while (tDevProcessReference const* const record = queue.first()) {
      u32 const handle = record->deviceHandle;

      // A deletion may wait and take the tree lock anew, which must come before the structure lock.
      registry.release();
      tStatus ignored;
      _releaseReferences(process, handle, UINT32_MAX, ignored);
      registry.acquire();
   }
}
