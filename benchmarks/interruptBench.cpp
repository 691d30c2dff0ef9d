/*
 * Times how long an interrupt takes to reach its handler, through the module and through a handler
 * connected directly to the platform. Each side is measured with one stage, and with a second
 * stage that runs after the first. A benchmark adds the board, connects its handler, and lets
 * raiseRepeatedly set the pin once per iteration and compare the handler's counter with the
 * iterations. Each first stage reads the board's pending state, acknowledges, and only then counts
 * or passes the work on.
 */
#include "hardware/tPciBus.h"
#include "os/tBackgroundTask.h"
#include "support/tMachine.h"
#include "tFigure.h"

#include <qvzor/bus.h>
#include <qvzor/deviceTree.h>

#include <vx/io.h>
#include <vx/pci.h>
#include <vx/semaphores.h>

namespace {

constexpr int kSocket = 3;
constexpr int kLine = 11;
constexpr int kSecondStagePriority = 5;

/// A handler reads whether this board interrupts, and acknowledges.
class tBoard : public nSim::tPciFunction, nSim::iRegisters {
public:
   static constexpr u32 kPending = 0, kAcknowledge = 4;

   tBoard() : tPciFunction{{.interruptLine = kLine}} { addMemoryWindow(0, 0x1000, this); }

private:
   // Neither access looks at the offset or the value: any read reports the pin, and any write
   // lowers it.
   std::uint32_t read(std::uint32_t, unsigned) override { return interrupt.raised(); }
   void write(std::uint32_t, unsigned, std::uint32_t) override { interrupt.set(false); }
};

tBoard& addBoard() { return nSim::pciBus().add<tBoard>({0, kSocket, 0}); }

/// Both stages are more urgent than the caller, so they have run when the pin has been set.
void raiseRepeatedly(benchmark::State& state, tBoard& board, std::int64_t const& completions)
{
   for (auto _ : state) board.interrupt.set(true);
   if (completions != state.iterations()) state.SkipWithError("an interrupt was not served");
}

struct tFirstResolver : iBusInterruptResolver {
   tBusInterruptStatusCode resolveThisInterrupt() override
   {
      if (!bus->read32(nullptr, tBoard::kPending, kBusTransferRegisterRead)) return kBusInterruptNotMine;

      // Lowers the pin through the board's write(). Without this it would stay raised, since the
      // measuring loop only ever sets it to true.
      bus->write32(nullptr, tBoard::kAcknowledge, 1, kBusTransferRegisterWrite);
      ++runs;
      return kBusInterruptClaimed;
   }

   iBus* bus = nullptr;
   std::int64_t runs = 0;
};

struct tSecondResolver : iBusInterruptResolver {
   tBusInterruptStatusCode resolveThisInterrupt() override
   {
      ++runs;
      return kBusInterruptClaimed;
   }

   std::int64_t runs = 0;
};

template <bool kWithSecondStage>
void throughModule(benchmark::State& state)
{
   tMachine machine;
   tBoard& board = addBoard();
   if (!machine.attach()) return state.SkipWithError("the module did not start");

   tFirstResolver first;
   tSecondResolver second;
   iDeviceTree& tree = *iDeviceTree::getDeviceTree();
   for (iDevice* device : tree.findDeviceObjects(iDeviceTree::kFindDescendants, nullptr, nullptr, nullptr))
      if (device->get(kDevSocketNumber) == kSocket) first.bus = device->newBusObject(nullptr);

   if (kWithSecondStage)
      first.bus->reserveInterruptResources(0, 1, first, second, nullptr);
   else
      first.bus->reserveInterruptResources(0, 1, first, nullptr);

   // Both operands are lvalues of one type, so the conditional yields the counter itself and not a
   // copy. The reference inside raiseRepeatedly therefore sees it grow.
   raiseRepeatedly(state, board, kWithSecondStage ? second.runs : first.runs);
   busDeleteBusObject(first.bus);
}

struct tBareDriver {
   // The platform keeps this object's address as the handler's parameter, so the object must stay
   // where it is until the destructor disconnects with the same three values.
   explicit tBareDriver(tBoard& board) : window{board.windowAddress(0)} { nVx::pciIntConnect(kLine, handle, _self()); }
   ~tBareDriver() { nVx::pciIntDisconnect2(kLine, handle, _self()); }

   static void handle(std::uintptr_t parameter)
   {
      auto& self = *reinterpret_cast<tBareDriver*>(parameter);
      if (!nVx::registerRead32(self.window + tBoard::kPending)) return;

      nVx::registerWrite32(self.window + tBoard::kAcknowledge, 1);
      ++self.runs;
      if (self.wakeUp) nVx::semGive(self.wakeUp);
   }

   std::uintptr_t _self() { return reinterpret_cast<std::uintptr_t>(this); }

   std::uint32_t window;
   nVx::tSemaphoreId wakeUp{};
   std::int64_t runs = 0;
};

void bareHandler(benchmark::State& state)
{
   tMachine machine;
   tBoard& board = addBoard();
   tBareDriver driver{board};
   raiseRepeatedly(state, board, driver.runs);
}

void bareHandlerAndTask(benchmark::State& state)
{
   tMachine machine;
   tBoard& board = addBoard();
   tBareDriver driver{board};
   // Set after the handler is connected, but before the first interrupt is raised. While it is
   // empty, the handler only counts, as bareHandler needs.
   driver.wakeUp = nVx::semBCreate(nVx::kSemQueueByPriority, nVx::kSemEmpty);

   std::int64_t runs = 0;
   bool stop = false;
   nSim::tBackgroundTask task{[&] {
                                 while (nVx::semTake(driver.wakeUp, nVx::kTicksForever) == nVx::kOk && !stop) ++runs;
                              },
                              kSecondStagePriority};
   raiseRepeatedly(state, board, runs);

   // The order matters: the flag is set first, so that the extra give wakes the task into leaving
   // its loop without counting a run. The semaphore is deleted only after the join, when nobody
   // waits on it any more.
   stop = true;
   nVx::semGive(driver.wakeUp);
   task.join();
   nVx::semDelete(driver.wakeUp);
}

tFigure const sFirst{"interrupt.first", 3, throughModule<false>, bareHandler};
tFigure const sSecond{"interrupt.second", 1.3, throughModule<true>, bareHandlerAndTask};

} // namespace
