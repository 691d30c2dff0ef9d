// The global registers of the DMA-controller chips, as offsets from the location that the key "zant" answers.
#pragma once

#include "util/tField.h"

namespace nZantRegister {
inline constexpr u32 kStatus = 0x020;
inline constexpr u32 kMasterControl = 0x028;
inline constexpr u32 kRetry = 0x030;
inline constexpr u32 kChipWindow = 0x0B0;   ///< where the chip's own registers answer
inline constexpr u32 kDeviceWindow = 0x0C0; ///< where the board's registers answer
inline constexpr u32 kRomWindow = 0x0C4;
inline constexpr u32 kWindowPage = 0x0D4;
inline constexpr u32 kRomControl = 0x0F4;
inline constexpr u32 kArbitration = 0x304;
inline constexpr u32 kRequestControl = 0x30C;
inline constexpr u32 kBusOptions = 0x32C;
inline constexpr u32 kGranule = 0x442; ///< 16 bits, on the older chip
inline constexpr u32 kBurst = 0x446;   ///< likewise
inline constexpr u32 kChipID = 0x460;
inline constexpr u32 kReadCommand = 0x4F0;
inline constexpr u32 kLinkBurst = 0x4F4;
} // namespace nZantRegister

namespace nZantStatus {
inline constexpr u32 kInitializing = 0x4000;
} // namespace nZantStatus

/// The three window registers.
namespace nZantWindow {
inline constexpr u32 kEnable = 0x80;
inline constexpr u32 kBaseMask = ~u32{0xFF};
} // namespace nZantWindow

namespace nZantRomControl {
inline constexpr u32 kRomVisible = 0x1;
} // namespace nZantRomControl
