// The values by which the maker's chips are recognised and unlocked.
#pragma once

#include "util/tField.h"

#include <array>

/// The one PCI Express product that carries the bus-interface chip and its capability structure.
inline constexpr u32 kBusInterfaceProduct = 0x7E51;

/// Written to configuration offset 0, it makes a function reveal a PCI Express capability that it does not list.
inline constexpr u16 kRevealExpressCapability = 0x5AC3;

/// In bits 1-7 of configuration register 0x40, it makes base-address register 0 of a VXI board writable.
inline constexpr u32 kBaseAddressUnlockPattern = 0x35;

/// The identifier register of the DMA-controller chips.
namespace nChipID {

inline constexpr tField kStepping{.shift = 0, .bits = 4};
inline constexpr tField kRevision{.shift = 4, .bits = 4};
inline constexpr tField kOlderChipOptions{.shift = 8, .bits = 8};
inline constexpr tField kChannelCount{.shift = 16, .bits = 4};

/// The older chip is recognised whatever count of channels it reports.
inline constexpr u32 kOlderChip = 0x6B000010;
inline constexpr u32 kOlderChipMask = ~(kStepping.mask() | kOlderChipOptions.mask() | kChannelCount.mask());

inline constexpr u32 kNewerChipA = 0x6D00C120;
inline constexpr u32 kNewerChipB = 0x6D00C130;
inline constexpr u32 kNewerChipC = 0x6D00C140;
inline constexpr u32 kNewerChipD = 0x6D00C150;
inline constexpr u32 kNewerChipMask = ~(kStepping.mask() | kChannelCount.mask());

/// The chips with a read-command register; compared without the channel count, but with the stepping.
inline constexpr std::array<u32, 4> kWithReadCommand{kNewerChipC | 3, kNewerChipC | 4, kNewerChipD | 1,
                                                     kNewerChipD | 3};

/// The chips whose later steppings have a link-burst register; compared under kNewerChipMask.
inline constexpr std::array<u32, 2> kWithLinkBurst{kNewerChipC, kNewerChipD};

} // namespace nChipID

enum tZantFlavor : u32 {
   kZantFlavorUnknown = 0,
   kZantFlavorOlder = 1,
   kZantFlavorNewerA = 2,
   kZantFlavorNewerB = 3,
   kZantFlavorNewerC = 4,
   kZantFlavorNewerD = 5,
};

constexpr tZantFlavor zantFlavorOf(u32 chipID)
{
   switch (chipID & nChipID::kNewerChipMask) {
   case nChipID::kNewerChipA: return kZantFlavorNewerA;
   case nChipID::kNewerChipB: return kZantFlavorNewerB;
   case nChipID::kNewerChipC: return kZantFlavorNewerC;
   case nChipID::kNewerChipD: return kZantFlavorNewerD;
   }
   return (chipID & nChipID::kOlderChipMask) == nChipID::kOlderChip ? kZantFlavorOlder : kZantFlavorUnknown;
}
