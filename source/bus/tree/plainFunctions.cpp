// The plain-function forms of iDeviceTree.
#include <qvzor/deviceTree.h>

#include "bus/device/copyList.h"
#include "bus/device/copyTextForm.h"
#include "util/isUsable.h"

iDeviceTree* iDeviceTree_getDeviceTree() { return iDeviceTree::getDeviceTree(); }
iDevice* iDeviceTree_newDeviceObject(iDeviceTree* tree) { return tree ? tree->newDeviceObject() : nullptr; }

void iDeviceTree_insertDeviceObject(iDeviceTree* tree, iDevice* device, iDevice const* parent, i32* status)
{
   if (isUsable(tree, status)) tree->insertDeviceObject(device, parent, status);
}

void iDeviceTree_removeDeviceObject(iDeviceTree* tree, iDevice* device, i32* status)
{
   if (isUsable(tree, status)) tree->removeDeviceObject(device, status);
}

void iDeviceTree_deleteDeviceObject(iDeviceTree* tree, iDevice** device)
{
   if (!tree || !device || !*device) return;

   tree->deleteDeviceObject(*device);
   *device = nullptr;
}

tDeviceList* iDeviceTree_findDeviceObjects(iDeviceTree* tree, iDeviceTree::tFindMode mode, iDevice const* pattern,
                                           iDevice const* start, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed() || !isUsable(tree, status)) return nullptr;

   tSSVector<iDevice*> const found = tree->findDeviceObjects(mode, pattern, start, status);
   return status.code() == kStatusMemoryFull ? nullptr : copyList<tDeviceList>(found, status);
}

void iDeviceTree_toString(iDeviceTree* tree, char* buffer, u32* size, i32* status)
{
   if (isUsable(tree, status)) copyTextForm(*tree, buffer, size, status);
}
