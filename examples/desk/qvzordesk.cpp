// A board of one's own at a desk. Builds a machine with a board of each chip generation and a plain PCI function, runs
// both example drivers on it, plays the bus software that stops, suspends, removes and inserts a board, and then
// power-cycles the machine. Prints what the drivers printed and what it measured, and fails on any mismatch.
#include "demo/demoMachine.h"
#include "echo/echo.h"
#include "hardware/tDmaBoard.h"
#include "hardware/tPciBus.h"
#include "os/machine.h"
#include "os/tBackgroundTask.h"
#include "os/tTemporaryFolder.h"
#include "runner/tBusSoftware.h"
#include "runner/tCommandLine.h"
#include "runner/tLoadedModules.h"
#include "sampler/sampler.h"

#include <qvzor/bus.h>

#include <iostream>

using namespace nSim;
using namespace std::chrono_literals;

/// An exported function, with the type of its declaration. This program is not linked with the modules.
#define EXPORTED(name) modules.function<decltype(name)>(#name)

namespace {

constexpr char kUsage[] = R"(Usage: qvzordesk [--root DIR] [--seed N]

Runs both example drivers on a machine with a board of each chip generation and a plain PCI function, plays the bus
software, and power-cycles the machine. Fails on any mismatch, or if anything is left after an unload.

  --root DIR   the folder behind /c/, which keeps the persistent store (default: a fresh temporary one)
  --seed N     other than 0, shuffle tasks and interrupts, the same way for the same N
  --help       print this text
)";

constexpr tPciAddress kSamplerAddress{0, 3, 0}, kEchoAddress{0, 4, 0}, kPlainAddress{0, 5, 0};
constexpr std::uint16_t kSamplerProduct = 0x2002, kEchoProduct = 0x2003;
constexpr std::uint8_t kSamplerInterruptLine = 11, kEchoInterruptLine = 10;
constexpr std::uint32_t kSamplerSerialNumber = 0x00B20117, kEchoSerialNumber = 0x00E40003;

/// Line 1 of the Echo board takes what it is sent at this pace.
constexpr tPace kEchoSinkPace{.bytes = 512, .interval = std::chrono::microseconds{20}};

/// The plain function has two memory windows. The module counts them from 1, and the second starts with a signature.
constexpr tPciIdentity kPlainIdentity{.vendor = 0x1234, .device = 0x0001};
constexpr std::uint32_t kPlainWindowSizes[] = {0x1000, 0x100};
constexpr u32 kSignatureWindow = 2;
constexpr std::uint32_t kPlainSignature = 0x600DF00D;
constexpr u32 kSamples = 100'000, kEchoBytes = 64 * 1024, kPowerLevel = 3;

/// What the modules printed since the last call. It is passed on, and must hold each of the parts.
void expectPrinted(std::initializer_list<std::string_view> parts)
{
   std::string const printed = takeConsole();
   std::cout << printed;
   for (std::string_view part : parts) {
      if (printed.find(part) == printed.npos) throw tRunError{"no driver printed \"" + std::string{part} + '"'};
   }
}

std::string millisecondsSince(tDuration start) { return std::to_string((now() - start) / 1ms) + " ms"; }

/// The byte that the Echo board's device gives at a position of its stream: a counter.
std::byte echoByteAt(std::uint64_t position) { return std::byte(position); }

/// Builds the hardware on a bus that a reset has left with only its host bridge.
void addHardware()
{
   // The newer chip, with four channels. Its device gives the Sampler driver's test signal on request line 0.
   tDmaBoard& sampler =
      pciBus().add<tDmaBoard>(kSamplerAddress, tDmaBoardOptions{.identity = {.vendor = kMakerVendor,
                                                                             .device = kSamplerProduct,
                                                                             .interruptLine = kSamplerInterruptLine},
                                                                .chip = kNewerChipB,
                                                                .channels = 4,
                                                                .serialNumber = kSamplerSerialNumber});
   nDemo::giveTestSignal(sampler);

   // The older chip, whose two channels serve lines 0 and 1. Its device gives on line 0 only what is fed, and takes on
   // line 1 at its own pace.
   tDmaBoard& echo =
      pciBus().add<tDmaBoard>(kEchoAddress, tDmaBoardOptions{.identity = {.vendor = kMakerVendor,
                                                                          .device = kEchoProduct,
                                                                          .interruptLine = kEchoInterruptLine},
                                                             .chip = kOlderChip,
                                                             .serialNumber = kEchoSerialNumber});
   echo.requestLine(0).pace = kOnlyWhenFed;
   echo.requestLine(0).source = [](std::span<std::byte> bytes, std::uint64_t position) {
      for (std::byte& byte : bytes) byte = echoByteAt(position++);
   };
   echo.requestLine(1).pace = kEchoSinkPace;

   // A function that does nothing but answer: a window of plain memory behind each of two registers.
   tPciFunction& plain = pciBus().add(kPlainAddress, kPlainIdentity);
   for (unsigned bar = 0; bar < std::size(kPlainWindowSizes); ++bar) plain.addMemoryWindow(bar, kPlainWindowSizes[bar]);
   storeLittleEndian(plain.windowBytes(kSignatureWindow - 1).data(), sizeof kPlainSignature, kPlainSignature);
}

tDmaBoard& echoBoard() { return static_cast<tDmaBoard&>(*pciBus().find(kEchoAddress)); }

/// Reads the plain function's second window through the module, as a driver would.
void readPlainFunction(tBusSoftware const& busSoftware)
{
   i32 status = 0;
   iDevice* const device = busSoftware.deviceAt(kPlainAddress);
   iBus* bus = device->newBusObject(&status);
   void* space = bus ? bus->createAddressSpace(kBusWindowMemory, kSignatureWindow, u32{0}, &status) : nullptr;
   u32 const word = space ? bus->read32(space, 0, kBusTransferPlain) : 0;
   if (space) bus->destroyAddressSpace(space);
   if (bus) device->deleteBusObject(bus, &status);
   expectStatus(status, kStatusSuccess, "the read of the plain function");

   std::cout << "Plain function: the module reads " << std::hex << word << std::dec << " from its second window\n";
   if (word != kPlainSignature) throw tRunError{"the plain function's window reads wrong"};
}

void acquire(tLoadedModules const& modules, u32 run)
{
   i32 status = 0;
   EXPORTED(sampler_open)(0, &status);
   EXPORTED(sampler_acquire)(0, kSamples, &status);
   EXPORTED(sampler_close)(0);
   expectStatus(status, kStatusSuccess, "the acquisition");
   expectPrinted({"run " + std::to_string(run), std::to_string(kSamples) + " of " + std::to_string(kSamples)});
}

/// Checks that the device took on line 1 all that it gave on line 0 from `start` on, and forgets it.
void expectEchoOf(std::uint64_t start)
{
   std::vector<std::byte>& taken = echoBoard().requestLine(1).received;
   bool matches = taken.size() == kEchoBytes;
   for (std::size_t index = 0; matches && index < taken.size(); ++index)
      matches = taken[index] == echoByteAt(start + index);
   if (!matches) throw tRunError{"line 1 did not take what line 0 gave"};
   taken.clear();
}

void echo(tLoadedModules const& modules)
{
   tRequestLine& input = echoBoard().requestLine(0);
   std::uint64_t const start = input.produced;
   tDuration const begun = now();
   echoBoard().feed(0, kEchoBytes);

   i32 status = 0;
   EXPORTED(echo_run)(kEchoBytes, &status);
   expectStatus(status, kStatusSuccess, "the echo");
   expectPrinted({"Echo: " + std::to_string(kEchoBytes) + " bytes"});
   expectEchoOf(start);
   std::cout << "Echo board: " << kEchoBytes << " bytes fed to line 0 came back on line 1 in "
             << millisecondsSince(begun) << '\n';
}

/// Asks the Echo driver what the bus software of a real system would ask it.
void playBusSoftware(tLoadedModules const& modules, tBusSoftware const& busSoftware)
{
   iDevice* const device = busSoftware.deviceAt(kEchoAddress);
   i32 status = 0;

   // A run waits for bytes that are not yet fed. Meanwhile the driver refuses to stop or to suspend.
   tRequestLine& input = echoBoard().requestLine(0);
   std::uint64_t const start = input.produced;
   i32 runStatus = 0;
   tBackgroundTask run{[&] { EXPORTED(echo_run)(kEchoBytes, &runStatus); }};
   settle();
   bool const stopsInMidRun = busSoftware.queryStop(device, &status);
   busSoftware.cancelStop(device, &status);
   bool const suspendsInMidRun = busSoftware.querySuspend(device, kPowerLevel, &status);
   busSoftware.restore(device, &status);
   echoBoard().feed(0, kEchoBytes);
   run.join();
   expectStatus(runStatus, kStatusSuccess, "the echo that a stop was asked in");
   expectEchoOf(start);
   bool const stopsWhenIdle = busSoftware.queryStop(device, &status);
   busSoftware.cancelStop(device, &status);
   expectPrinted({"stop, refuses in mid-run", "stop cancelled", "level 3, refuses in mid-run", "suspend cancelled",
                  "asked to stop, agrees"});
   if (stopsInMidRun || suspendsInMidRun || !stopsWhenIdle) {
      throw tRunError{"the driver answered the stop and suspend queries wrongly"};
   }

   // Suspended, it refuses to run; restored, it runs again.
   bool const suspends = busSoftware.querySuspend(device, kPowerLevel, &status);
   busSoftware.suspend(device, kPowerLevel, &status);
   i32 whileSuspended = 0;
   EXPORTED(echo_run)(kEchoBytes, &whileSuspended);
   busSoftware.restore(device, &status);
   busSoftware.querySuspend(device, kPowerLevel, &status);
   busSoftware.restore(device, &status);
   expectPrinted({"suspend to power level 3, agrees", "suspended to power level 3", "restored", "suspend cancelled"});
   expectStatus(whileSuspended, kStatusNotAvailable, "the echo on a suspended board");
   if (!suspends) throw tRunError{"the driver refused the suspend"};

   // Taken out and inserted again, the board works as before.
   busSoftware.remove(device, &status);
   busSoftware.insert(device, &status);
   expectStatus(status, kStatusSuccess, "the bus software's requests");
   expectPrinted({"board removed", "board at 0:4.0"});
   echo(modules);
}

void run(tCommandLine commandLine)
{
   tMachineSettings settings;
   if (!commandLine.readMachineOptions(settings, kUsage)) return;

   std::optional<tTemporaryFolder> temporaryRoot;
   if (settings.root.empty()) settings.root = temporaryRoot.emplace().path();
   for (char const* inf : {"sampler.inf", "echo.inf"}) nDemo::installInf(programFolder() / inf, settings.root);

   // The store in the folder behind /c/ outlives a power cycle, and with it the Sampler's count of runs.
   for (u32 boot = 1; boot <= 2; ++boot) {
      resetMachine(settings);
      captureConsole(true);
      addHardware();

      tLoadedModules modules;
      modules.load(programFolder().parent_path() / "qvzors.out");
      modules.load(programFolder() / "sampler.out");
      modules.load(programFolder() / "echo.out");
      expectPrinted({"Echo: board at 0:4.0"});

      tBusSoftware const busSoftware{modules};
      readPlainFunction(busSoftware);
      acquire(modules, boot);
      echo(modules);
      if (boot == 1) {
         playBusSoftware(modules, busSoftware);
         busSoftware.pull(kSamplerAddress);
         i32 status = 0;
         EXPORTED(sampler_open)(0, &status);
         expectStatus(status, kStatusNotPresent, "the Sampler's open after its board was pulled");
         std::cout << "Pulled the Sampler board; power-cycling after " << now() / 1ms << " ms of simulated time\n";
      }
      modules.unloadAll();
   }
   std::cout << "Unloaded after " << now() / 1ms << " ms of simulated time; nothing is left\n";
}

} // namespace

int main(int argc, char** argv) { return runProgram(argc, argv, run); }
