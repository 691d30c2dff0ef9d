/*
 * Builds the demo's simulated hardware: a bridge, and boards whose first request line plays a
 * counting test signal. Each board gets its identity, its revision in a register, and a signal
 * source that watches another register for the driver's wish to restart.
 */
#include "demo/demoMachine.h"

#include <utility>

using namespace nSim;

namespace nDemo {
namespace {

constexpr std::uint8_t kInterruptLine = 11;
constexpr std::uint32_t kRevisionRegister = 0x000, kRestartSignalRegister = 0x004;
constexpr unsigned kSampleBytes = 2;
constexpr tPace kSignalPace{.bytes = 100 * kSampleBytes, .interval = std::chrono::microseconds{100}};

/// Counts up from 0, low byte first, and begins again when the driver asks.
struct tTestSignal {
   void operator()(std::span<std::byte> bytes, std::uint64_t)
   {
      // Reading the register also clears it, so one write by the driver restarts the count once.
      if (std::exchange(restartRegister, std::byte{0}) != std::byte{0}) position = 0;
      for (std::byte& byte : bytes) {
         // Position 516 belongs to sample 258, or 0x0102, and gives its low byte 0x02; position
         // 517 gives 0x01.
         byte = std::byte(position / kSampleBytes >> 8 * (position % kSampleBytes));
         ++position;
      }
   }

   // Refers into the board's own registers, so the board has to outlive its signal.
   std::byte& restartRegister;
   std::uint32_t position = 0;
};

} // namespace

void addHardware()
{
   pciBus().add<tPciBridge>(kBridgeAddress, 0, 1);
   for (tBoardModel const& model : kBoards) addBoard(model);
}

tDmaBoard& addBoard(tBoardModel const& model)
{
   tPciIdentity const identity{.vendor = kMakerVendor, .device = model.product, .interruptLine = kInterruptLine};
   tDmaBoard& board = pciBus().add<tDmaBoard>(
      model.address, tDmaBoardOptions{.identity = identity, .chip = model.chip, .serialNumber = model.serialNumber});
   storeLittleEndian(&board.deviceRegisters[kRevisionRegister], sizeof model.revision, model.revision);
   giveTestSignal(board);
   return board;
}

void giveTestSignal(tDmaBoard& board)
{
   board.requestLine(0).pace = kSignalPace;
   board.requestLine(0).source = tTestSignal{board.deviceRegisters[kRestartSignalRegister]};
}

void installInf(std::filesystem::path const& file, std::filesystem::path const& root)
{
   std::filesystem::path const folder = root / "KELDA/System/inf";
   create_directories(folder);
   copy_file(file, folder / file.filename(), std::filesystem::copy_options::overwrite_existing);
}

} // namespace nDemo
