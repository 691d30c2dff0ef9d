// The simulated machine that the example driver runs on: a bridge and two Sampler boards that share an interrupt line.
#pragma once

#include "hardware/tDmaBoard.h"
#include "hardware/tPciBus.h"

namespace nDemo {

struct tBoardModel {
   nSim::tPciAddress address;
   std::uint16_t product;
   std::uint32_t chip;
   std::uint32_t serialNumber;
   std::uint32_t revision;
};

inline constexpr nSim::tPciAddress kBridgeAddress{0, 2, 0};

/// In the order in which the driver finds them. One lies behind the bridge.
inline constexpr tBoardModel kBoards[] = {
   {.address = {0, 3, 0}, .product = 0x2001, .chip = nSim::kOlderChip, .serialNumber = 0x00A10042, .revision = 3},
   {.address = {1, 4, 0}, .product = 0x2002, .chip = nSim::kNewerChipB, .serialNumber = 0x00B20117, .revision = 7},
};

/// Adds the bridge and the boards to a machine that has just been reset.
void addHardware();

/// Adds one board. Its first request line gives the test signal, a million samples a second.
nSim::tDmaBoard& addBoard(tBoardModel const& model);

/// Has the board's first request line give the test signal that the example driver checks.
void giveTestSignal(nSim::tDmaBoard& board);

/// Copies an INF file to where the module looks for it, below the folder behind "/c/".
void installInf(std::filesystem::path const& file, std::filesystem::path const& root);

} // namespace nDemo
