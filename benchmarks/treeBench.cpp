#include "hardware/tPciBus.h"
#include "support/tMachine.h"
#include "tFigure.h"

namespace {

/// Loads and unloads the module on a machine with that many functions, 32 behind each bridge.
template <int kFunctions>
void loadAndUnload(benchmark::State& state)
{
   constexpr int kPerBus = nSim::tPciAddress::kDevices;

   tMachine machine;
   for (int i = 0; i < kFunctions; ++i) {
      int const bus = 1 + i / kPerBus;
      if (i % kPerBus == 0) nSim::pciBus().add<nSim::tPciBridge>({0, bus, 0}, 0, bus);
      nSim::pciBus().add({bus, i % kPerBus, 0}, {});
   }

   for (auto _ : state) {
      if (!machine.attach()) return state.SkipWithError("the module did not load");
      machine.detach();
   }
   countPerItem(state, kFunctions);
}

tFigure const sScale{"tree.scale", 3, loadAndUnload<512>, loadAndUnload<32>};

} // namespace
