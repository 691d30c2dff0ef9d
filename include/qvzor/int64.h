// 64-bit integers as they cross the interface: two 32-bit words, high word first, 4-aligned.
//
// Both records convert to and from the native integer, so expressions over them are computed natively.
#pragma once

#include <qvzor/types.h>

/// The layout and the operators that `u64` and `i64` share. Results wrap modulo 2^64.
template <typename tSelf, typename tNative>
struct tTwoWords {
   u32 high = 0;
   u32 low = 0;

   constexpr tTwoWords() = default;
   constexpr tTwoWords(u32 highWord, u32 lowWord) : high{highWord}, low{lowWord} {}
   constexpr tTwoWords(tNative native) : high{u32(std::uint64_t(native) >> 32)}, low{u32(native)} {}

   constexpr tNative value() const { return tNative(_bits()); }
   constexpr operator tNative() const { return value(); }

   constexpr tSelf& operator+=(tNative other) { return _store(_bits() + std::uint64_t(other)); }
   constexpr tSelf& operator-=(tNative other) { return _store(_bits() - std::uint64_t(other)); }
   constexpr tSelf& operator*=(tNative other) { return _store(_bits() * std::uint64_t(other)); }

private:
   constexpr std::uint64_t _bits() const { return std::uint64_t{high} << 32 | low; }

   constexpr tSelf& _store(std::uint64_t bits)
   {
      high = u32(bits >> 32);
      low = u32(bits);
      return static_cast<tSelf&>(*this);
   }
};

struct u64 : tTwoWords<u64, std::uint64_t> {
   using tTwoWords::tTwoWords;

   /// Leaves the quotient in `x` and the remainder in `y`, which must not be 0.
   void _divide(u64& x, u64& y) const;
};

struct i64 : tTwoWords<i64, std::int64_t> {
   using tTwoWords::tTwoWords;

   void _multiply(u32 factor) { *this *= factor; }

   /// Leaves the quotient, truncated toward zero, in `x` and the remainder, with the sign of the old `x`, in `y`.
   void _divide(i64& x, i64& y) const;
};

static_assert(sizeof(u64) == 8 && alignof(u64) == 4 && sizeof(i64) == 8 && alignof(i64) == 4);
