/*
 * Times one 32-bit register read through the module's bus object against the same read made
 * directly with the platform's I/O call. Both sides build a machine of their own, add the same
 * board with one memory window and read offset 0x10 of it. The figure allows the bus object 3
 * times the cost of the direct read.
 */
#include "hardware/tPciBus.h"
#include "support/tMachine.h"
#include "tFigure.h"

#include <qvzor/bus.h>
#include <qvzor/deviceTree.h>

#include <vx/io.h>

namespace {

constexpr int kSocket = 3;
constexpr u32 kRegister = 0x10;

/// Returns the window's address.
std::uint32_t addBoard()
{
   return nSim::pciBus().add({0, kSocket, 0}, nSim::tPciIdentity{}).addMemoryWindow(0, 0x1000);
}

iBus* openBoard()
{
   iDeviceTree& tree = *iDeviceTree::getDeviceTree();
   for (iDevice* device : tree.findDeviceObjects(iDeviceTree::kFindDescendants, nullptr, nullptr, nullptr))
      if (device->get(kDevSocketNumber) == kSocket) return device->newBusObject(nullptr);
   return nullptr;
}

void readThroughBusObject(benchmark::State& state)
{
   tMachine machine;
   addBoard();
   if (!machine.attach()) return state.SkipWithError("the module did not start");

   iBus* bus = openBoard();
   void* const space = bus->createAddressSpace(kBusWindowMemory, 1, 0, nullptr);

   for (auto _ : state) benchmark::DoNotOptimize(bus->read32(space, kRegister, kBusTransferRegisterRead));
   busDeleteBusObject(bus);
}

void readThroughPlatform(benchmark::State& state)
{
   tMachine machine;
   // The module is not attached here, as the direct read needs only the window's address.
   std::uint32_t const window = addBoard();
   for (auto _ : state) benchmark::DoNotOptimize(nVx::registerRead32(window + kRegister));
}

tFigure const sRead32{"bus.read32", 3, readThroughBusObject, readThroughPlatform};

} // namespace
