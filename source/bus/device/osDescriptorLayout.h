// The fields of a tDeviceOSDescriptor.
#pragma once

#include <qvzor/core/tDeviceOSDescriptor.h>
#include <qvzor/deviceAttributes.h>

namespace nOSDescriptor {

using tByte = tDeviceOSDescriptor::tMember<u8>;
using tHalfWord = tDeviceOSDescriptor::tMember<u16>;
using tWord = tDeviceOSDescriptor::tMember<u32>;
using tDoubleWord = tDeviceOSDescriptor::tMember<std::uint64_t>;

struct tBytes {
   u32 offset;
   u32 size;
};

struct tSignalList {
   tByte count;
   tByte numbers;
   tHalfWord flags;
   u32 capacity;
};

struct tRangeList {
   tByte count;
   tDoubleWord offsets;
   tDoubleWord byteCounts;
   u32 capacity;
};

/// The numbers by which the descriptor and older clients name bus types.
enum tLegacyBus : u32 {
   kLegacyUnknown = 1,
   kLegacyPCI = 2,
   kLegacyISAPlugAndPlay = 3,
   kLegacyISA = 4,
   kLegacyPCCard = 7,
   kLegacyParallel = 9,
   kLegacyRS232 = 10,
   kLegacyVXI = 11,
   kLegacyNEC = 12,
   kLegacyUSB = 13,
   kLegacy1394 = 14,
   kLegacyHost = 15,
   kLegacyTulp = 16,
   kLegacyCardBus = 17,
   kLegacyChassisModule = 20,
};

inline constexpr tWord kBusType{0x008};
inline constexpr tWord kBridgeType{0x00C};

/// The module writes the product number as one word; the operating system gives two halves in the same place.
inline constexpr tWord kIdentifiers{0x010};
inline constexpr tHalfWord kVendor{0x010};
inline constexpr tHalfWord kProduct{0x012};

inline constexpr tSignalList kInterrupts{.count{0x014}, .numbers{0x015}, .flags{0x020}, .capacity = 6};
inline constexpr tWord kWideInterruptNumber{0x015};
inline constexpr tWord kRetry{0x01C};
inline constexpr tSignalList kDMAChannels{.count{0x034}, .numbers{0x035}, .flags{0x040}, .capacity = 8};
inline constexpr tWord kSpareCode{0x050};
inline constexpr tRangeList kIORanges{.count{0x054}, .offsets{0x058}, .byteCounts{0x0A8}, .capacity = 10};
inline constexpr tWord kDeviceClass{0x108};
inline constexpr tRangeList kMemoryRanges{.count{0x10C}, .offsets{0x110}, .byteCounts{0x160}, .capacity = 10};
inline constexpr tWord kSerialNumber{0x1C0};

/// Everything but the reserved words and the padding.
inline constexpr tBytes kUsedBytes[] = {{0x000, 0x04}, {0x008, 0x13}, {0x01C, 0x23}, {0x040, 0x15},
                                        {0x058, 0xB5}, {0x110, 0xB4}, {0x1C8, 0x100}};

namespace nSignalFlag {
inline constexpr u16 kSpecified = 0x1;

// In the flags of the first interrupt only.
inline constexpr u16 kPCCardFirst = 0x2;
inline constexpr u16 kPCCardSecond = 0x4;
inline constexpr u16 kWideNumber = 0x8;
} // namespace nSignalFlag

// The rest of the descriptor depends on the bus type.

namespace nPCI {
inline constexpr tByte kBus{0x1C8};
inline constexpr tByte kSocket{0x1C9};
inline constexpr tByte kFunction{0x1CA};
inline constexpr tByte kRevision{0x1CB};
inline constexpr tByte kDMAFlags{0x1CC};
inline constexpr u8 kDMAFlagELC = 0x1;
inline constexpr u8 kDMAFlagELCCaching = 0x2;
inline constexpr tByte kDARPresent{0x1CD};
inline constexpr tHalfWord kSubsystemVendor{0x1CE};
inline constexpr tHalfWord kSubsystemProduct{0x1D0};
} // namespace nPCI

namespace n1394 {
inline constexpr tBytes kDeviceObject{0x1C8, 4};
inline constexpr tWord kSerialNumber{0x1CC}; ///< Also for USB.
inline constexpr tWord kSerialNumberHigh{0x1D0};
inline constexpr tWord kSpecNumber{0x1D4};
inline constexpr tWord kSpecVersion{0x1D8};
inline constexpr tWord kSpecSubversion{0x1DC};
inline constexpr tWord kBaseAddress{0x1E0};
inline constexpr tWord kTransferSpeed{0x1E4};
inline constexpr tWord kVariant{0x1E8};
inline constexpr u32 kVariantTOLV = 0x13;
inline constexpr tWord kProductNameAddress{0x1EC};
inline constexpr tWord kManufacturerNameAddress{0x1F0};
} // namespace n1394

namespace nPort {
inline constexpr tWord kBus{0x1C8};
} // namespace nPort

namespace nPlugAndPlay {
inline constexpr tWord kSerialNumber{0x1C8};
inline constexpr tWord kFunction{0x1D0};
} // namespace nPlugAndPlay

namespace nPCCard {
inline constexpr tWord kLocation{0x1C8};
inline constexpr tHalfWord kBus{0x1C8};
inline constexpr u16 kBusMask = 0x7FFF;
inline constexpr tHalfWord kSocket{0x1CA};
inline constexpr tBytes kDeviceInfo{0x1CC, 8};
inline constexpr tBytes kMemoryInfo{0x1D4, 8};
} // namespace nPCCard

namespace nTulp {
inline constexpr tWord kBus{0x1C8};
inline constexpr tWord kSocket{0x1CC};
inline constexpr tWord kRevision{0x1D0};
} // namespace nTulp

namespace nVXI {
inline constexpr tWord kRAMOffset{0x1C8};
inline constexpr tWord kRAMByteCount{0x1CC};
inline constexpr tByte kRAMSpace{0x1D0};
inline constexpr tByte kInterrupt{0x1D1};
inline constexpr tHalfWord kSocket{0x1D4};

constexpr bool isSpace(u32 space) { return space >= kSpaceVXIA16 && space <= kSpaceVXIA32; }
} // namespace nVXI

} // namespace nOSDescriptor
