#include <qvzor/int128.h>

#include <bit>

namespace {

constexpr u32 kWordCount = 4;
constexpr u32 kWordBits = 32;
constexpr u32 kFractionBits = 64;
constexpr std::uint64_t kOneHalf = std::uint64_t{1} << (kFractionBits - 1);

bool hasTopBit(u32 word) { return i32(word) < 0; }

u32 countLeadingZeros(u128 const& value)
{
   return u32(value.integerPart() != 0 ? std::countl_zero(value.integerPart())
                                       : kFractionBits + std::countl_zero(value.fraction()));
}

u128 magnitudeOf(i128 value)
{
   if (value.isNegative()) value.negate();
   return u128::fromParts(value.integerPart(), value.fraction());
}

i128 withSign(u128 const& magnitude, bool negative)
{
   i128 value = i128::fromParts(magnitude.integerPart(), magnitude.fraction());
   return negative ? value.negate() : value;
}

/// Whether a number that is not whole is rounded to its neighbour further from zero.
bool roundsAwayFromZero(tRoundingMode mode, u128 const& magnitude, bool negative, tStatus& status)
{
   std::uint64_t const fraction = magnitude.fraction();
   switch (mode) {
   case kRoundToNearestEven: return fraction > kOneHalf || (fraction == kOneHalf && magnitude.integerPart() % 2 != 0);
   case kRoundTowardZero: return false;
   case kRoundUp: return fraction != 0 && !negative;
   case kRoundDown: return fraction != 0 && negative;
   }
   return status.set(kStatusInvalidValue, false);
}

} // namespace

u128& u128::operator*=(u128 const& other)
{
   // Long multiplication in 32-bit digits, most significant first like the operands.
   u32 product[2 * kWordCount] = {};
   for (u32 i = kWordCount; i-- > 0;) {
      std::uint64_t carry = 0;
      for (u32 j = kWordCount; j-- > 0;) {
         carry += std::uint64_t{words[i]} * other.words[j] + product[i + j + 1];
         product[i + j + 1] = u32(carry);
         carry >>= kWordBits;
      }
      product[i] = u32(carry);
   }

   // The product has 128 fraction bits, so the result is its middle.
   u32 const* const middle = product + kWordCount / 2;
   std::copy_n(middle, kWordCount, words);
   return hasTopBit(middle[kWordCount]) ? increment() : *this;
}

u128& u128::divide(u128 const& dividend, u128 const& divisor, u128* remainder)
{
   u32 const shift = countLeadingZeros(divisor);
   u128 const normalised = u128{divisor}.shiftLeft(shift);

   // Restoring division: one quotient bit for each weight from 2^shift down to 2^-64.
   u128 quotient = 0;
   u128 partial = dividend;
   bool shiftedOut = false;
   for (u32 step = 0; step <= shift + kFractionBits; ++step) {
      quotient.shiftLeft(1);
      if (shiftedOut || partial >= normalised) {
         partial -= normalised;
         quotient.increment();
      }
      shiftedOut = hasTopBit(partial.words[0]);
      partial.shiftLeft(1);
   }

   if (remainder) *remainder = dividend - quotient * divisor;
   return *this = quotient;
}

i128& i128::operator*=(i128 const& other)
{
   return *this = withSign(magnitudeOf(*this) * magnitudeOf(other), isNegative() != other.isNegative());
}

i128& i128::divide(i128 const& dividend, i128 const& divisor, i128* remainder)
{
   bool const signsDiffer = dividend.isNegative() != divisor.isNegative();
   u128 quotient;
   u128 rest;
   quotient.divide(magnitudeOf(dividend), magnitudeOf(divisor), remainder ? &rest : nullptr);

   if (remainder) *remainder = withSign(rest, dividend.isNegative());
   return *this = withSign(quotient, signsDiffer);
}

i32 i128RoundToInteger(tRoundingMode mode, i128 const& max, i128 const& min, i128& value, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return 0;

   bool const negative = value.isNegative();
   u128 const magnitude = magnitudeOf(value);
   std::uint64_t const whole = magnitude.integerPart() + roundsAwayFromZero(mode, magnitude, negative, status);
   value = withSign(u128::fromParts(whole, 0), negative);

   bool const wrapped = !negative && value.isNegative();
   return wrapped || value > max || value < min ? status.set(kStatusOverflow, 1) : 0;
}
