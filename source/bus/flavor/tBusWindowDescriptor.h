#pragma once

#include <qvzor/bus.h>

#include <span>

enum tWindowKind : u32 { kWindowNone = 0, kWindowConfig = 1, kWindowIO = 2, kWindowMemory = 3 };

/// A window's word is its kind and these flags.
namespace nWindowFlag {
inline constexpr u32 kPopulated = 0x300;
inline constexpr u32 kPassThrough = 0x400; ///< reached at its bus address; clients cannot reserve it
inline constexpr u32 kOptional = 0x800;    ///< activation goes on when the kernel cannot map it
inline constexpr u32 kRAMBacked = 0x1000;
} // namespace nWindowFlag

constexpr tWindowKind windowKindOf(u32 word) { return tWindowKind(word & 0xFF); }

constexpr tBusWindowType windowTypeOf(u32 word)
{
   switch (windowKindOf(word)) {
   case kWindowConfig: return kBusWindowConfig;
   case kWindowIO: return kBusWindowIO;
   case kWindowMemory: return kBusWindowMemory;
   default: return kBusWindowDefault;
   }
}

/// The numbering of a device's windows, from 0. It and its arrays are one block, which `delete` frees; a flavour
/// makes and copies it.
struct tBusWindowDescriptor {
   static void operator delete(void* descriptor);

   u32 total() const { return u32(words.size()); }

   /// The table of a kind other than kWindowNone.
   std::span<u32> windowsOf(tWindowKind kind) const;

   /// Makes `window` the given occurrence, from 0, of its kind.
   void assign(u32 window, tWindowKind kind, u32 occurrence, u32 flags = 0);
   void addFlagToAll(u32 flag);

   // By window number. An index that is not assigned holds `total()`, here and below.
   std::span<u32> words;
   std::span<u32> occurrences;

   // The window number of each occurrence.
   std::span<u32> config;
   std::span<u32> io;
   std::span<u32> memory;
};
