/*
 * Times two small calls into an attached module against each other: the lookup of one device
 * attribute, and an acquire and release of a mutex that no other thread wants. The mutex pair is
 * the yardstick, so a lookup may cost as much as 3 such lock round trips.
 */
#include "support/tMachine.h"
#include "tFigure.h"

#include <qvzor/device.h>
#include <qvzor/deviceTree.h>
#include <qvzor/sync.h>

namespace {

void readAttribute(benchmark::State& state)
{
   tMachine machine;
   if (!machine.attach()) return state.SkipWithError("the module did not start");

   // This attribute lies behind a gap in its table, and so is among the slowest to find.
   iDevice* device = iDeviceTree::getDeviceTree()->newDeviceObject();
   i32 status = kStatusSuccess;
   for (auto _ : state) benchmark::DoNotOptimize(device->get(kDevSerialNumberHigh, &status));

   iDeviceTree::getDeviceTree()->deleteDeviceObject(device);
}

void acquireAndReleaseMutex(benchmark::State& state)
{
   tMachine machine;
   if (!machine.attach()) return state.SkipWithError("the module did not start");

   iSync* const mutex = syncOpen({.species = iSync::kMutex});
   i32 status = kStatusSuccess;
   for (auto _ : state) {
      mutex->acquire(kWaitForever, &status);
      mutex->release(&status);
   }
   syncClose(mutex);
}

tFigure const sAttribute{"device.attribute", 3, readAttribute, acquireAndReleaseMutex};

} // namespace
