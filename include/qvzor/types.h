// The words of the interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

using u8 = std::uint8_t;
using i8 = std::int8_t;
using u16 = std::uint16_t;
using i16 = std::int16_t;

/// True where pointers are 32 bits wide, as on the target. Fixed record sizes are asserted only there.
inline constexpr bool kTargetWordSize = sizeof(void*) == 4;

using i32 = std::conditional_t<kTargetWordSize, long, int>;
using u32 = std::conditional_t<kTargetWordSize, unsigned long, unsigned>;

/// A word that carries a pointer: `u32` on the target.
using uptr = unsigned long;

static_assert(sizeof(u32) == 4 && sizeof(uptr) == sizeof(void*));

/// Timeouts are in milliseconds; these two are special.
inline constexpr u32 kNoWait = 0;
inline constexpr u32 kWaitForever = 0xFFFFFFFF;

/// Packs a four-character code, first character in the most significant byte.
constexpr u32 fourCC(char const (&code)[5])
{
   return u32{u8(code[0])} << 24 | u32{u8(code[1])} << 16 | u32{u8(code[2])} << 8 | u32{u8(code[3])};
}
