// The registers of PCI configuration space.
#pragma once

#include "util/tField.h"

namespace nPCI {

inline constexpr u32 kBusCount = 256;
inline constexpr u32 kDevicesPerBus = 32;
inline constexpr u32 kFunctionsPerDevice = 8;
inline constexpr u32 kConfigSpaceSize = 256;

/// What the vendor register of an absent function reads.
inline constexpr u16 kNoVendor = 0xFFFF;

namespace nRegister {
inline constexpr u32 kVendorID = 0x00;
inline constexpr u32 kDeviceID = 0x02;
inline constexpr u32 kCommand = 0x04;
inline constexpr u32 kStatus = 0x06;
inline constexpr u32 kRevisionID = 0x08;
inline constexpr u32 kHeaderType = 0x0E;
inline constexpr u32 kSelfTest = 0x0F;
inline constexpr u32 kSubsystemVendorID = 0x2C;
inline constexpr u32 kSubsystemID = 0x2E;
inline constexpr u32 kCapabilityPointer = 0x34;
inline constexpr u32 kInterruptLine = 0x3C;

/// The first offset behind the standard header.
inline constexpr u32 kDeviceSpecific = 0x40;

// In the header of a bridge.
inline constexpr u32 kPrimaryBus = 0x18;
inline constexpr u32 kSecondaryBus = 0x19;
inline constexpr u32 kSubordinateBus = 0x1A;

constexpr u32 baseAddress(u32 index) { return 0x10 + 4 * index; }
} // namespace nRegister

namespace nCommand {
inline constexpr u16 kIOSpace = 0x1;
inline constexpr u16 kMemorySpace = 0x2;
inline constexpr u16 kBusMaster = 0x4;
} // namespace nCommand

namespace nStatus {
inline constexpr u16 kCapabilityList = 0x10;
} // namespace nStatus

namespace nHeaderType {
inline constexpr tField kLayout{.shift = 0, .bits = 7};
inline constexpr u8 kMultiFunction = 0x80;

// Values of kLayout.
inline constexpr u8 kDevice = 0;
inline constexpr u8 kPCIBridge = 1;
inline constexpr u8 kCardBusBridge = 2;
} // namespace nHeaderType

namespace nBaseAddress {
inline constexpr u32 kCount = 6;
inline constexpr u32 kBridgeCount = 2;
inline constexpr u32 kCardBusCount = 1;
inline constexpr u32 kIOSpace = 0x1;
inline constexpr u32 kIOAddressMask = ~u32{0x3};
inline constexpr u32 kMemoryAddressMask = ~u32{0xF};

inline constexpr tField kMemoryType{.shift = 1, .bits = 2};
inline constexpr u32 kMemoryType32Bit = 0;
inline constexpr u32 kMemoryType64Bit = 2;

constexpr bool isIO(u32 value) { return (value & kIOSpace) != 0; }

/// True when the next register holds the high word of this one's address.
constexpr bool is64Bit(u32 value) { return !isIO(value) && kMemoryType.of(value) == kMemoryType64Bit; }

constexpr u32 addressOf(u32 value) { return value & (isIO(value) ? kIOAddressMask : kMemoryAddressMask); }

/// How many registers a header of that layout has. Where a device's header has its last ones, a bridge's has its bus
/// numbers and the ranges that it forwards. A layout that PCI does not define has none.
constexpr u32 countIn(u32 layout)
{
   switch (layout) {
   case nHeaderType::kDevice: return kCount;
   case nHeaderType::kPCIBridge: return kBridgeCount;
   case nHeaderType::kCardBusBridge: return kCardBusCount;
   default: return 0;
   }
}
} // namespace nBaseAddress

/// The 16-bit word that starts each entry of the capability list.
namespace nCapability {
inline constexpr tField kID{.shift = 0, .bits = 8};
inline constexpr tField kNext{.shift = 8, .bits = 8};

/// Of the first pointer and of each next one: the two low bits are reserved.
inline constexpr u32 kPointerMask = ~u32{0x3};
} // namespace nCapability

namespace nSubsystemCapability {
inline constexpr u32 kID = 0x0D;
inline constexpr u32 kIdentifiers = 0x04;
inline constexpr tField kVendor{.shift = 0, .bits = 16};
inline constexpr tField kProduct{.shift = 16, .bits = 16};
} // namespace nSubsystemCapability

namespace nExpressCapability {
inline constexpr u32 kID = 0x10;
inline constexpr u32 kCapabilities = 0x00;
inline constexpr u32 kLinkCapabilities = 0x0C;
inline constexpr u32 kLinkStatus = 0x12;

// In both link registers.
inline constexpr tField kLinkSpeed{.shift = 0, .bits = 4};
inline constexpr tField kLinkWidth{.shift = 4, .bits = 6};
} // namespace nExpressCapability

} // namespace nPCI
