// Devices that the operating system finds and reports, on a platform where it does.
#include <qvzor/core/tDeviceTree.h>

#include "bus/tree/deviceTreeOS.h"
#include "bus/tree/tPattern.h"
#include "inf/tDevInfDeviceTranslator.h"
#include "log/moduleLog.h"

namespace {

void keepOSDeviceObject(tDevice& device, u32 osHandle, tStatus& status)
{
   if (status.failed()) return;

   u32 object = 0;
   status.overwrite(_osGetDeviceObject(osHandle, object));
   if (object != 0) device.set(kDevOSDeviceObject, sizeof object, &object, status);
}

i32 insertReportedDevice(tDeviceTree& tree, u32 osHandle, tDeviceOSDescriptor& descriptor)
{
   tDevice* const device = tree._newDevice();
   if (!device) {
      ZOR_LOG_FAILURE("buildTree: Memory full. status=%d\n", kStatusMemoryFull);
      return kStatusMemoryFull;
   }

   tStatus status;
   status.set(_osGetDeviceDescriptor(osHandle, descriptor));
   device->buildFromDeviceDescriptor(osHandle, &descriptor, status);
   if (device->get(kDevBusType, status) == kBusTypePCI) removeDuplicateDeviceIfPresent(*device, tree, status);
   keepOSDeviceObject(*device, osHandle, status);

   i32 unreported = status.code();
   _matchDeviceToInf(*device, &unreported);

   device->_setDefaultEnumeratedAttributes(status);
   tree.insertDeviceObject(device, nullptr, status);
   tree._deleteUnlessInTree(*device);
   return status.code();
}

} // namespace

void tDeviceTree::locateAndInsertSSMDevices(i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed() || _enumeratedByOS) return;

   u32 count = 0;
   status.set(_osQueryDevices(kOSQueryAllDevices, 0, count, nullptr));
   if (status.failed()) return;

   tSSVector<u32> osHandles(count);
   if (!osHandles.resize(count)) {
      status.set(kStatusMemoryFull);
      return ZOR_LOG_FAILURE("locateAndInsertSSMDevices: Memory full. status=%d\n", status.code());
   }

   status.set(_osQueryDevices(kOSQueryAllDevices, 0, count, osHandles.data()));
   buildTree(count, osHandles.data(), status);
}

void tDeviceTree::buildTree(u32 count, u32 const* osHandles, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (count != 0 && !osHandles) status.set(kStatusInvalidObject);
   if (status.failed() || _built) return;

   // A device that fails is left out; only lack of memory ends the build.
   tOwned<tDeviceOSDescriptor> const descriptor{count != 0 ? new tDeviceOSDescriptor : nullptr};
   for (u32 i = 0; i < count && status.succeeded(); ++i)
      if (!descriptor || insertReportedDevice(*this, osHandles[i], *descriptor) == kStatusMemoryFull)
         status.set(kStatusMemoryFull);

   _built = status.succeeded();
   if (!_built) ZOR_LOG_FAILURE("buildTree: Device tree not built. status=%d\n", status.code());
}

void removeDuplicateDeviceIfPresent(iDevice& device, iDeviceTree& tree, i32* callerStatus)
{
   tStatus status{callerStatus};
   tPattern address{tree, status};
   if (status.failed()) return;

   address->set(kDevBusType, device.get(kDevBusType), status);
   for (tDevAttribute32Bit part : {kDevBusNumber, kDevSocketNumber, kDevFunctionNumber})
      address->set(part, device.get(part), status);

   auto const found = tree.findDeviceObjects(iDeviceTree::kFindDescendants, address.get(), nullptr, status);
   if (found.size() == 1) tree.removeDeviceObject(found.front(), status);
   if (found.size() <= 1) return;

   status.set(kStatusNotPossible);
   ZOR_LOG_FAILURE("removeDuplicateDeviceIfPresent: device specified is not unique. status=%d\n", status.code());
}
