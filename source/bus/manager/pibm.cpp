#include "bus/manager/pibm.h"

#include <qvzor/core/tBusManager.h>
#include <qvzor/core/tDeviceTree.h>
#include <qvzor/status.h>

tBusManager* sBusManager = nullptr;

namespace {

constexpr bool kShared = true;

i32 destroyManager()
{
   sBusManager->stopBusManager();
   delete std::exchange(sBusManager, nullptr);
   return kStatusSuccess;
}

i32 createManager()
{
   if (sBusManager) return kStatusAlreadyExists;

   sBusManager = _createBusManager();
   if (!sBusManager) return kStatusMemoryFull;

   i32 const result = sBusManager->startBusManager();
   if (result != kStatusSuccess) destroyManager();
   return result;
}

} // namespace

iBusManager* iBusManager::getBusManager() { return sBusManager; }

iDeviceTree* iDeviceTree::getDeviceTree() { return sBusManager ? sBusManager->getDeviceTree() : nullptr; }

i32 busLoad(void* argument)
{
   auto const phase = uptr(argument);
   if (phase > kBusPhaseDevices) return kStatusInvalidValue;
   if (phase == kBusPhasePackage) return createManager();
   if (phase == kBusPhaseThread) return kStatusSuccess;

   // A warning from the start leaves no manager, yet lets the later phases run.
   if (!sBusManager) return kStatusNotAvailable;

   tStatus status;
   if (phase == kBusPhaseDevices)
      sBusManager->_getDeviceTree()->locateAndInsertSSMDevices(status);
   else
      sBusManager->createProcessSoup(phase == kBusPhaseFirstProcess, status);
   return status.code();
}

i32 busUnload(void* argument)
{
   auto const phase = uptr(argument);
   if (phase > kBusPhaseDevices) return kStatusInvalidValue;
   if (phase == kBusPhaseThread || phase == kBusPhaseDevices) return kStatusSuccess;
   if (!sBusManager) return kStatusNotAvailable;
   if (phase == kBusPhasePackage) return destroyManager();

   if (phase == kBusPhaseEveryProcess)
      sBusManager->_getDeviceTree()->_releaseProcessReferences(kNoDeviceHandle, 1, nullptr);
   sBusManager->_destroyCurrentProcessSoup(phase == kBusPhaseFirstProcess);
   return kStatusSuccess;
}

void busPurgeSharedProcessData()
{
   if (!sBusManager) return;

   sBusManager->_destroyCurrentProcessSoup(kShared);
   sBusManager->createProcessSoup(kShared, nullptr);
}
