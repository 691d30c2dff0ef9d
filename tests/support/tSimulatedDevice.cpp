/*
 * Builds devices directly in the device tree, without hardware behind them, and takes them out
 * again. A device on a bus other than the simulated one first gets a bridge, whose number then
 * serves as the device's bus number. Attributes are set before insertion, and one status collects
 * the outcome of all the steps.
 */
#include "support/tSimulatedDevice.h"

#include <gtest/gtest.h>

namespace {

tSSVector<tDevSignal> signals(std::vector<u32> const& numbers)
{
   tSSVector<tDevSignal> list;
   for (u32 number : numbers) list.push_back({kSignalAssigned, number});
   return list;
}

/// Returns the number of the bus behind it, which its handle makes unique.
u32 insertBridgeTo(tDevEnumeratedAttributes busType, i32* status)
{
   iDeviceTree* const tree = iDeviceTree::getDeviceTree();
   iDevice* const bridge = tree->newDeviceObject();
   u32 const number = bridge->get(kDevHandle);
   bridge->set(kDevBusType, kBusTypeSimulated, status);
   bridge->set(kDevBridgeType, busType, status);
   bridge->set(kDevBridgeNumber, number, status);
   tree->insertDeviceObject(bridge, nullptr, status);
   return number;
}

} // namespace

iDevice* tSimulatedDevice::insert() const
{
   tStatus status;
   iDeviceTree* const tree = iDeviceTree::getDeviceTree();
   iDevice* const device = tree->newDeviceObject();
   device->set(kDevBusType, busType, status);
   device->set(kDevBusVariant, variant, status);
   device->set(kDevBridgeType, bridgeType, status);
   // A device that is itself a bridge numbers the bus behind it by its own handle.
   if (bridgeType != kCodeUnknown) device->set(kDevBridgeNumber, device->get(kDevHandle), status);
   if (busType != kBusTypeSimulated) device->set(kDevBusNumber, insertBridgeTo(busType, status), status);

   tSSVector<tDevAddress> ranges;
   // Windows lie back to back: base 0x10000000 with sizes 0x1000 and 0x2000 gives offsets
   // 0x10000000 and 0x10001000. Without a base every offset is 0.
   for (std::uint64_t next = memoryBase; u32 size : memory) {
      ranges.push_back({.offset = memoryBase ? next : 0, .byteCount = size});
      next += size;
   }
   device->set(kDevMemorySpace, ranges, status);
   device->set(kDevInterrupts, signals(interrupts), status);
   device->set(kDevDMAChannels, signals(dmaChannels), status);

   tree->insertDeviceObject(device, nullptr, status);
   // Warnings are positive and pass; only negative codes count as failure.
   EXPECT_GE(status.code(), 0) << "inserting a simulated device";
   return device;
}

void unplug(iDevice* device)
{
   tStatus status;
   iDeviceTree::getDeviceTree()->removeDeviceObject(device, status);
   iDeviceTree::getDeviceTree()->deleteDeviceObject(device);
   EXPECT_EQ(status.code(), 0);
   // Deleting clears this function's copy of the pointer only, so the caller must not use its own
   // afterwards.
   EXPECT_EQ(device, nullptr);
}
