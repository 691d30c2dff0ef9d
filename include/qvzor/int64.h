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

extern "C" {

/// Arithmetic in place on `a`. A 32-bit `b` is zero-extended; a divisor must not be 0, a shift count must be below 64.
void u64_addU64(u64* a, u64 const* b);
void u64_addU32(u64* a, u32 b);
void u64_subtractU64(u64* a, u64 const* b);
void u64_subtractU32(u64* a, u32 b);
void u64_multiplyU64(u64* a, u64 const* b);
void u64_multiplyU32(u64* a, u32 b);
void u64_divideU64(u64* a, u64 const* b);
void u64_divideU32(u64* a, u32 b);
void u64_modulusU64(u64* a, u64 const* b);
void u64_modulusU32(u64* a, u32 b);
void u64_xorU64(u64* a, u64 const* b);
void u64_xorU32(u64* a, u32 b);
void u64_andU64(u64* a, u64 const* b);
void u64_andU32(u64* a, u32 b);
void u64_orU64(u64* a, u64 const* b);
void u64_orU32(u64* a, u32 b);
void u64_shiftLeftU32(u64* a, u32 b);
void u64_shiftRightU32(u64* a, u32 b);
void u64_increment(u64* a);
void u64_decrement(u64* a);
void u64_invert(u64* a);

/// Comparisons: 1 if the relation holds, else 0.
int u64_equalsU64(u64 const* a, u64 const* b);
int u64_equalsU32(u64 const* a, u32 b);
int u64_notEqualsU64(u64 const* a, u64 const* b);
int u64_notEqualsU32(u64 const* a, u32 b);
int u64_lessThanU64(u64 const* a, u64 const* b);
int u64_lessThanU32(u64 const* a, u32 b);
int u64_greaterThanU64(u64 const* a, u64 const* b);
int u64_greaterThanU32(u64 const* a, u32 b);
int u64_lessThanEqualsU64(u64 const* a, u64 const* b);
int u64_lessThanEqualsU32(u64 const* a, u32 b);
int u64_greaterThanEqualsU64(u64 const* a, u64 const* b);
int u64_greaterThanEqualsU32(u64 const* a, u32 b);
}
