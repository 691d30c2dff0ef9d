// VxWorks keeps no list of devices: the module scans PCI itself, and has nobody to tell of insertions and removals.
#include <qvzor/core/tDeviceTree.h>

#include "bus/tree/deviceTreeOS.h"
#include "log/moduleLog.h"

void tDeviceTree::_startOS(i32*) { _enumeratedByOS = _built = true; }
void tDeviceTree::_insertDeviceObjectOS(tDevice*, u32&, i32*) {}
void tDeviceTree::_removeDeviceObjectOS(tDevice*, i32*) {}

/// There are no user processes.
void tDeviceTree::_notifyUserModeObserver(tDevice*, tDevObserverSpecification const*,
                                          nQVZOR170::nObserverManager::iMemento*, i32*)
{}

void getSupportedHostBuses(iDeviceTree&, tSSVector<tDevEnumeratedAttributes>& types, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed() || types.push_back(kBusTypePCI)) return;

   status.set(kStatusMemoryFull);
   ZOR_LOG_FAILURE("getSupportedHostBuses: Memory full. status=%d\n", status.code());
}

i32 _osQueryDevices(u32, u32, u32&, u32*) { return kStatusSuccess; }
i32 _osGetDeviceDescriptor(u32, tDeviceOSDescriptor&) { return kStatusSuccess; }
i32 _osGetDeviceObject(u32, u32&) { return kStatusSuccess; }
