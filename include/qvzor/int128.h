// 64.64 fixed-point numbers: a 64-bit integer part and a 64-bit binary fraction, in four words, most significant
// first. Sums and products wrap modulo 2^128. Any context may call.
#pragma once

#include <qvzor/status.h>

#include <algorithm>
#include <compare>
#include <concepts>

/// The layout and the operations that `u128` and `i128` share.
template <typename tSelf>
struct tFourWords {
   u32 words[4];

   /// Leaves the words unset.
   tFourWords() = default;

   constexpr tFourWords(i32 word0, u32 word1, u32 word2, u32 word3) : words{u32(word0), word1, word2, word3} {}

   static constexpr tSelf fromParts(std::uint64_t integerPart, std::uint64_t fraction)
   {
      return tSelf(i32(integerPart >> 32), u32(integerPart), u32(fraction >> 32), u32(fraction));
   }

   /// The bits of the two halves. A negative value's integer part is its floor, in two's complement.
   constexpr std::uint64_t integerPart() const { return std::uint64_t{words[0]} << 32 | words[1]; }
   constexpr std::uint64_t fraction() const { return std::uint64_t{words[2]} << 32 | words[3]; }

   constexpr bool isZero() const { return integerPart() == 0 && fraction() == 0; }
   constexpr tSelf& zero() { return _store(0, 0); }
   constexpr tSelf& invert() { return _store(~integerPart(), ~fraction()); }

   /// Adds the smallest step, 2^-64.
   constexpr tSelf& increment() { return *this += fromParts(0, 1); }

   constexpr tSelf& operator+=(tSelf const& other)
   {
      std::uint64_t const sum = fraction() + other.fraction();
      return _store(integerPart() + other.integerPart() + (sum < fraction()), sum);
   }

   constexpr tSelf& operator-=(tSelf const& other)
   {
      bool const borrow = fraction() < other.fraction();
      return _store(integerPart() - other.integerPart() - borrow, fraction() - other.fraction());
   }

   /// Fills with zeros, arithmetic or not.
   constexpr tSelf& shiftLeft(u32 count, bool /*arithmetic*/ = false)
   {
      if (count >= 128) return zero();
      if (count >= 64) return _store(fraction() << (count - 64), 0);
      return _store(integerPart() << count | fraction() >> 1 >> (63 - count), fraction() << count);
   }

   /// Fills with the top bit if `arithmetic`, else with zeros.
   constexpr tSelf& shiftRight(u32 count, bool arithmetic = false)
   {
      if (arithmetic && i32(words[0]) < 0) return invert().shiftRight(count).invert();
      if (count >= 128) return zero();
      if (count >= 64) return _store(0, integerPart() >> (count - 64));
      return _store(integerPart() >> count, fraction() >> count | integerPart() << 1 << (63 - count));
   }

   friend constexpr tSelf operator-(tSelf a, tSelf const& b) { return a -= b; }
   friend tSelf operator*(tSelf a, tSelf const& b) { return a *= b; }
   friend constexpr bool operator==(tSelf const& a, tSelf const& b) { return std::ranges::equal(a.words, b.words); }

private:
   constexpr tSelf& _store(std::uint64_t integerPart, std::uint64_t fraction)
   {
      return static_cast<tSelf&>(*this) = fromParts(integerPart, fraction);
   }
};

struct u128 : tFourWords<u128> {
   using tFourWords::tFourWords;
   u128() = default;

   /// A whole number. It is sign-extended, although the result is unsigned.
   constexpr u128(i32 whole) : u128{fromParts(std::uint64_t(std::int64_t{whole}), 0)} {}

   /// Rounds a half of the smallest step up.
   u128& operator*=(u128 const& other);

   /// Becomes the truncated quotient. `divisor` must not be 0; `remainder` may be null.
   u128& divide(u128 const& dividend, u128 const& divisor, u128* remainder);

   friend constexpr std::strong_ordering operator<=>(u128 const& a, u128 const& b)
   {
      return a.integerPart() != b.integerPart() ? a.integerPart() <=> b.integerPart() : a.fraction() <=> b.fraction();
   }
};

struct i128 : tFourWords<i128> {
   using tFourWords::tFourWords;
   i128() = default;

   /// A whole number, from a signed or an unsigned word.
   template <std::integral T>
   requires(sizeof(T) <= sizeof(u32)) constexpr i128(T whole) : i128{fromParts(std::uint64_t(std::int64_t{whole}), 0)}
   {}

   constexpr bool isNegative() const { return i32(words[0]) < 0; }
   constexpr bool isOdd() const { return (words[1] & 1) != 0; }
   constexpr i128& negate() { return invert().increment(); }

   constexpr void getWords(i32& word0, u32& word1, u32& word2, u32& word3) const
   {
      word0 = i32(words[0]);
      word1 = words[1];
      word2 = words[2];
      word3 = words[3];
   }

   /// Rounds a half of the smallest step away from zero.
   i128& operator*=(i128 const& other);

   /// Becomes the quotient, truncated toward zero. `divisor` must not be 0. The remainder, if asked for, has the sign
   /// of the dividend.
   i128& divide(i128 const& dividend, i128 const& divisor, i128* remainder);
   i128& operator/=(i128 const& divisor) { return divide(*this, divisor, nullptr); }

   friend constexpr std::strong_ordering operator<=>(i128 const& a, i128 const& b)
   {
      auto const order = std::int64_t(a.integerPart()) <=> std::int64_t(b.integerPart());
      return order != 0 ? order : a.fraction() <=> b.fraction();
   }
};

static_assert(sizeof(u128) == 16 && alignof(u128) == 4 && sizeof(i128) == 16 && alignof(i128) == 4);

enum tRoundingMode : u32 {
   kRoundToNearestEven = 1,
   kRoundTowardZero = 2,
   kRoundUp = 3,
   kRoundDown = 4,
};

/// Rounds `value` to a whole number. The result is non-zero, with kStatusOverflow, if that wraps or lies outside
/// [`min`, `max`]. An unknown mode truncates and gives kStatusInvalidValue.
i32 i128RoundToInteger(tRoundingMode mode, i128 const& max, i128 const& min, i128& value, i32* status);
