// What a flavour files in its soup.
#pragma once

#include "bus/flavor/tBusWindowDescriptor.h"

#include <qvzor/busMemory.h>

/// Ingredients of these keys have their own address as subkey.
inline constexpr u32 kIngredientReservation = 16;
inline constexpr u32 kIngredientSimulatedRAM = 17;

constexpr bool isProcessView(tBusMappingKind kind)
{
   return kind == kBusMappingProcess || kind == kBusMappingProcessAlternate;
}

/// The processor reaches 32-bit addresses only, so a range that does not lie below 4 GiB cannot be reached in a view.
constexpr bool liesBelow4GiB(u64 address, u64 length)
{
   constexpr std::uint64_t kLimit = std::uint64_t{1} << 32;
   return length.value() <= kLimit && address.value() <= kLimit - length.value();
}

/// One view of one window.
struct tBusWindowMapping {
   bool has(u32 flag) const { return (word & flag) != 0; }
   bool isMemory() const { return windowKindOf(word) == kWindowMemory; }

   /// Each view of a simulated configuration space has RAM of its own.
   bool ownsRAM() const { return has(nWindowFlag::kRAMBacked) && windowKindOf(word) == kWindowConfig; }

   tBusMappingKind kind;
   u32 window;
   u32 word;
   u32 reservationCount = 0; ///< of a process view
   u64 mappedAddress{};
   u64 mappedSize{}; ///< 0 when an optional window could not be mapped
   u64 busAddress{};
   u64 byteCount{};
};
