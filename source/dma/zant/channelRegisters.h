// The registers of one channel of a ZANT chip. A 16-bit access at a register's offset reaches its upper half.
#pragma once

#include "util/tField.h"

namespace nChannelRegister {
inline constexpr u32 kFirstBlock = 0x500; ///< from the chip's registers
inline constexpr u32 kBlockSize = 0x100;
inline constexpr u32 kLowerHalf = 2;

inline constexpr u32 kOperation = 0x00;
inline constexpr u32 kCommand = kOperation + kLowerHalf;
inline constexpr u32 kControl = 0x04;
inline constexpr u32 kMemoryConfig = 0x0C;
inline constexpr u32 kMAR = 0x10;
inline constexpr u32 kDeviceConfig = 0x14;
inline constexpr u32 kDAR = 0x18;
inline constexpr u32 kLinkConfig = 0x1C;
inline constexpr u32 kLinkAddress = 0x20;
inline constexpr u32 kPausePosition = 0x30;
inline constexpr u32 kStatus = 0x3C;
inline constexpr u32 kFIFOCount = 0x42;
inline constexpr u32 kFIFOData = 0x80;
} // namespace nChannelRegister

constexpr u32 upperHalf(u32 word) { return word >> 16; }
constexpr u32 lowerHalf(u32 word) { return word & 0xFFFF; }
constexpr u32 joinHalves(u32 upper, u32 lower) { return upper << 16 | lower; }

namespace nChannelCommand {
inline constexpr u32 kReset = 0x80000010; ///< the whole operation word; it precedes each programming

inline constexpr u32 kStart = 0x0001;
inline constexpr u32 kFlush = 0x0004;
inline constexpr u32 kStop = 0x0008;
inline constexpr u32 kClearLink = 0x0020;
inline constexpr u32 kClearComplete = 0x0080;
inline constexpr u32 kClearBoundary = 0x0100;
} // namespace nChannelCommand

/// A cause has the same bit in the status register and, as its enable bit, in the control register. There the next
/// lower bit disables it, and a write with neither leaves it as it is.
namespace nChannelCause {
inline constexpr u32 kMaster = 0x80000000; ///< in the status: the channel interrupts
inline constexpr u32 kBoundary = 0x20000000;
inline constexpr u32 kPause = 0x08000000;
inline constexpr u32 kComplete = 0x02000000;
inline constexpr u32 kAuxiliary1 = 0x00800000;
inline constexpr u32 kAuxiliary2 = 0x00200000;
inline constexpr u32 kLink = 0x00080000;
inline constexpr u32 kAuxiliary3 = 0x00020000;

constexpr u32 disable(u32 cause) { return cause >> 1; }

/// `control` with the cause's pair of bits set to enable or disable it.
constexpr u32 withCause(u32 control, u32 cause, bool enabled)
{
   return (control & ~(cause | disable(cause))) | (enabled ? cause : disable(cause));
}
} // namespace nChannelCause

/// The lower half of the status register.
namespace nChannelError {
inline constexpr u32 kAll = 0xFFFF;
inline constexpr u32 kOccurred = 0x8000;
inline constexpr u32 kFIFO = 0x0400;
inline constexpr u32 kMemorySide = 0x0015;
inline constexpr u32 kDeviceSide = 0x002A;
} // namespace nChannelError

/// The lower half of the control register.
namespace nChannelControl {
inline constexpr tField kDescriptorFormat{.shift = 0, .bits = 3};
inline constexpr tField kInbound{.shift = 3, .bits = 1};
inline constexpr tField kDevicePriority{.shift = 4, .bits = 2};
inline constexpr tField kMemoryPriority{.shift = 6, .bits = 2};
inline constexpr tField kNotEmptyTripPoint{.shift = 8, .bits = 3};
inline constexpr tField kNotFullTripPoint{.shift = 11, .bits = 3};
inline constexpr tField kPrefetch{.shift = 14, .bits = 1};
inline constexpr tField kBypassFIFO{.shift = 15, .bits = 1};
} // namespace nChannelControl

/// The memory, device and link configuration registers.
namespace nSideConfig {
inline constexpr tField kCycle{.shift = 0, .bits = 6};
inline constexpr tField kPort{.shift = 6, .bits = 2};
inline constexpr tField kWidth{.shift = 8, .bits = 2};
inline constexpr tField kStep{.shift = 10, .bits = 4};
inline constexpr tField kBurst{.shift = 14, .bits = 1};
inline constexpr tField kBlockTransfers{.shift = 15, .bits = 1};
inline constexpr tField kRequestSource{.shift = 16, .bits = 3};
inline constexpr tField kRequestDelay{.shift = 19, .bits = 2};
inline constexpr tField kRetryLimit{.shift = 21, .bits = 3};
inline constexpr tField kPauseArmed{.shift = 31, .bits = 1};

inline constexpr u32 kRequestHalted = 2;
} // namespace nSideConfig

namespace nChannelFIFO {
inline constexpr tField kCount{.shift = 0, .bits = 8};
inline constexpr u32 kCapacity = 64;
} // namespace nChannelFIFO
