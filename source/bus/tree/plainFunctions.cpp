#include <qvzor/deviceTree.h>

#include "bus/device/copyTextForm.h"

iDeviceTree* iDeviceTree_getDeviceTree() { return iDeviceTree::getDeviceTree(); }
iDevice* iDeviceTree_newDeviceObject(iDeviceTree* tree) { return tree->newDeviceObject(); }

void iDeviceTree_insertDeviceObject(iDeviceTree* tree, iDevice* device, iDevice const* parent, i32* status)
{
   tree->insertDeviceObject(device, parent, status);
}

void iDeviceTree_removeDeviceObject(iDeviceTree* tree, iDevice* device, i32* status)
{
   tree->removeDeviceObject(device, status);
}

void iDeviceTree_deleteDeviceObject(iDeviceTree* tree, iDevice** device)
{
   if (!device || !*device) return;

   tree->deleteDeviceObject(*device);
   *device = nullptr;
}

tDeviceList* iDeviceTree_findDeviceObjects(iDeviceTree* tree, iDeviceTree::tFindMode mode, iDevice const* pattern,
                                           iDevice const* start, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return nullptr;

   tSSVector<iDevice*> const found = tree->findDeviceObjects(mode, pattern, start, status);
   if (found.failed() || status.code() == kStatusMemoryFull) return status.set(kStatusMemoryFull, nullptr);

   void* const block = _memNew(requestSize(sizeof(tDeviceList) + found.size() * sizeof(iDevice*)), kMemNonPaged);
   if (!block) return status.set(kStatusMemoryFull, nullptr);

   auto* const list = ::new (block) tDeviceList{found.size()};
   std::ranges::copy(found, list->entries());
   return list;
}

void iDeviceTree_toString(iDeviceTree* tree, char* buffer, u32* size, i32* status)
{
   copyTextForm(*tree, buffer, size, status);
}
