// Boots a simulated machine with two boards, and plays the example driver's client and the one who pulls a board.
#include "demo/demoMachine.h"
#include "os/tBackgroundTask.h"
#include "os/tTemporaryFolder.h"
#include "runner/tBusSoftware.h"
#include "runner/tCommandLine.h"
#include "runner/tLoadedModules.h"
#include "sampler/sampler.h"

#include <qvzor/status.h>

#include <iostream>

using namespace nSim;

/// An exported function, with the type of its declaration. This program is not linked with the modules.
#define EXPORTED(name) modules.function<decltype(name)>(#name)

namespace {

constexpr char kUsage[] = R"(Usage: qvzordemo [--root DIR] [--seed N]

Runs the example driver on a simulated machine. Fails on any mismatch, or if anything is left after the unload.

  --root DIR   the folder behind /c/, which keeps the boards' run counts (default: a fresh temporary one)
  --seed N     other than 0, shuffle tasks and interrupts, the same way for the same N
  --help       print this text
)";

constexpr u32 kSamples = 1'000'000;
constexpr u32 kBoardToPull = 1;
// The pull must land while the transfer of kSamples still runs. Had it ended by then, it would
// answer kStatusSuccess, and the check for kStatusDefunct would fail the run.
constexpr std::chrono::milliseconds kTimeUntilPull{250};

void pull(tLoadedModules const& modules, tPciAddress address)
{
   std::cout << "Removing a board in mid-transfer" << std::endl;
   tBusSoftware{modules}.pull(address);
}

void useDriver(tLoadedModules const& modules)
{
   for (u32 board = 0; board < std::size(nDemo::kBoards); ++board) {
      i32 status = 0;
      // One status serves both calls: when the open fails, sampler_acquire finds the failed status
      // and does no work, so the single check below covers both. The boards stay open for the
      // pull.
      EXPORTED(sampler_open)(board, &status);
      EXPORTED(sampler_acquire)(board, kSamples, &status);
      expectStatus(status, kStatusSuccess, "the work on board " + std::to_string(board));
   }

   i32 cutShort = 0, probed = 0;
   // sampler_acquire returns only when the transfer ends, so it needs a task of its own while this
   // one sleeps and pulls the board. That task writes cutShort, which may be read only after the
   // join.
   tBackgroundTask client{[&] { EXPORTED(sampler_acquire)(kBoardToPull, kSamples, &cutShort); }};
   sleepFor(kTimeUntilPull);
   pull(modules, nDemo::kBoards[kBoardToPull].address);
   client.join();
   expectStatus(cutShort, kStatusDefunct, "the transfer that was cut short");
   EXPORTED(sampler_probeDeleted)(kBoardToPull, &probed);
   expectStatus(probed, kStatusSuccess, "the probe of the stale pointers");

   for (u32 board = 0; board < std::size(nDemo::kBoards); ++board) EXPORTED(sampler_close)(board);
}

void run(tCommandLine commandLine)
{
   tMachineSettings settings;
   if (!commandLine.readMachineOptions(settings, kUsage)) return;

   // Declared before the modules, hence destroyed after them: the folder behind /c/ stays until
   // they are gone. It is created only when no --root was given.
   std::optional<tTemporaryFolder> temporaryRoot;
   if (settings.root.empty()) settings.root = temporaryRoot.emplace().path();
   nDemo::installInf(programFolder() / "sampler.inf", settings.root);
   resetMachine(settings);
   // Goes after resetMachine, which leaves the bus with only its host bridge.
   nDemo::addHardware();

   tLoadedModules modules;
   modules.load(programFolder().parent_path() / "qvzors.out");
   modules.load(programFolder() / "sampler.out");
   useDriver(modules);
   modules.unloadAll();
   std::cout << "Unloaded after " << now() / std::chrono::milliseconds{1} << " ms of simulated time; nothing is left\n";
}

} // namespace

int main(int argc, char** argv) { return runProgram(argc, argv, run); }
