#include "support/statusOf.h"

#include <qvzor/int128.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr i128 of(std::uint64_t integerPart, std::uint64_t fraction) { return i128::fromParts(integerPart, fraction); }

constexpr i128 kLargestWhole{0x7FFFFFFF, 0xFFFFFFFF, 0, 0};
constexpr i128 kSmallest{INT32_MIN, 0, 0, 0};

i128 near(double value)
{
   double const whole = std::floor(value);
   return of(std::uint64_t(std::int64_t(whole)), std::uint64_t(std::ldexp(value - whole, 64)));
}

// The expected values come from arithmetic on integers of unlimited size.
TEST(Int128, MultipliesAndDivides)
{
   struct {
      i128 a, b, product, quotient, remainder;
   } const cases[] = {
      {of(0x0000000000000001, 0x0000000000000000), of(0x0000000000000003, 0x0000000000000000),
       of(0x0000000000000003, 0x0000000000000000), of(0x0000000000000000, 0x5555555555555555),
       of(0x0000000000000000, 0x0000000000000001)},
      {of(0xFFFFFFFFFFFFFFFE, 0x8000000000000000), of(0x0000000000000002, 0x0000000000000000),
       of(0xFFFFFFFFFFFFFFFD, 0x0000000000000000), of(0xFFFFFFFFFFFFFFFF, 0x4000000000000000),
       of(0x0000000000000000, 0x0000000000000000)},
      {of(0x0000000000000000, 0x0000000080000000), of(0x0000000000000000, 0x0000000100000000),
       of(0x0000000000000000, 0x0000000000000001), of(0x0000000000000000, 0x8000000000000000),
       of(0x0000000000000000, 0x0000000000000000)},
      {of(0x00000000134F069B, 0xF2A74DE452E6B438), of(0xFFFFFFFFFFCE8E00, 0x595C5BAF9AECD8F2),
       of(0xFFFC454691F28C88, 0x84122E2E52F9A35D), of(0xFFFFFFFFFFFFFF9C, 0x07CAA18D4F77A442),
       of(0x0000000000000000, 0x000000000020EA37)},
      {of(0xFFFFFFFE76D06FD4, 0x2DC0F7DBED74D0CD), of(0xFFFFFFFFFFFFFFFF, 0xFFFFED59A2623608),
       of(0x0000000000001CA4, 0xDCC330F157F8B9D6), of(0x0015151EB3295C88, 0x07B6FF102A8D9244),
       of(0x0000000000000000, 0x0000000000000000)},
      {of(0x1B7B3AE681E74EF5, 0xE8E25D940ED90475), of(0x1AC355266F03675A, 0x1600A35A099950D8),
       of(0x17EDAD9B44ED1FFA, 0xDD8A89BFC5E612DD), of(0x0000000000000001, 0x06DF0F51D2961F1F),
       of(0x0000000000000000, 0x0B35C32D4E0EF22B)},
   };
   for (auto const& each : cases) {
      SCOPED_TRACE(&each - cases);
      EXPECT_EQ(each.a * each.b, each.product);

      i128 quotient, remainder;
      quotient.divide(each.a, each.b, &remainder);
      EXPECT_EQ(quotient, each.quotient);
      EXPECT_EQ(remainder, each.remainder);
      EXPECT_EQ(i128{each.a} /= each.b, each.quotient);
   }
}

TEST(Int128, UnsignedValuesUseTheTopBit)
{
   u128 const top = u128::fromParts(0xC000000000000000, 0);
   EXPECT_EQ(u128{}.divide(top, u128::fromParts(0x8000000000000000, 0), nullptr), u128(0, 1, 0x80000000, 0));
   EXPECT_EQ(u128{}.divide(u128::fromParts(0x8000000000000000, 0), top, nullptr), u128(0, 0, 0xAAAAAAAA, 0xAAAAAAAA));
   EXPECT_GT(top, u128{1});
   EXPECT_EQ(u128{-1}, u128(-1, 0xFFFFFFFF, 0, 0));
}

TEST(Int128, CarriesComparesAndShiftsAcrossWords)
{
   EXPECT_EQ(of(1, ~0ull).increment(), 2);
   EXPECT_EQ(2 - near(0.25), near(1.75));
   EXPECT_EQ(i128{u32{0xFFFFFFFF}}, of(0xFFFFFFFF, 0));
   EXPECT_LT(near(-0.5), near(0.25));
   EXPECT_LT(near(-1.5), near(-1.25));

   EXPECT_EQ(near(-3).shiftRight(1, true), near(-1.5));
   EXPECT_EQ(near(-3).shiftRight(64, false), of(0, ~2ull));
   EXPECT_EQ(near(-3).shiftRight(200, true), of(~0ull, ~0ull));
   EXPECT_EQ(near(1.75).shiftLeft(0), near(1.75));
   EXPECT_EQ(near(1.75).shiftLeft(2), 7);
   EXPECT_EQ(of(0, 3).shiftLeft(65), 6);
   EXPECT_EQ(of(0, 3).shiftLeft(128), 0);
}

TEST(Int128, RoundsInEachMode)
{
   struct {
      double value;
      int byMode[4];
   } const cases[] = {{2.5, {2, 2, 3, 2}},      {3.5, {4, 3, 4, 3}},      {2.25, {2, 2, 3, 2}},
                      {-2.5, {-2, -2, -2, -3}}, {-2.7, {-3, -2, -2, -3}}, {-2.25, {-2, -2, -2, -3}},
                      {-0.7, {-1, 0, 0, -1}},   {-3, {-3, -3, -3, -3}}};
   for (auto const& [number, byMode] : cases) {
      for (auto mode : {kRoundToNearestEven, kRoundTowardZero, kRoundUp, kRoundDown}) {
         SCOPED_TRACE(testing::Message() << number << " in mode " << mode);
         i128 value = near(number);
         EXPECT_EQ(STATUS_OF(EXPECT_EQ(i128RoundToInteger(mode, kLargestWhole, kSmallest, value, status), 0)), 0);
         EXPECT_EQ(value, byMode[mode - 1]);
      }
   }
}

TEST(Int128, RoundingReportsWrapsLimitsAndUnknownModes)
{
   i128 value = of(INT64_MAX, 1);
   EXPECT_EQ(STATUS_OF(EXPECT_NE(i128RoundToInteger(kRoundUp, kLargestWhole, kSmallest, value, status), 0)),
             kStatusOverflow);
   for (double number : {10.75, -10.75}) {
      value = near(number);
      EXPECT_EQ(STATUS_OF(i128RoundToInteger(kRoundToNearestEven, 10, -10, value, status)), kStatusOverflow);
   }

   value = near(-2.75);
   EXPECT_EQ(STATUS_OF(i128RoundToInteger(tRoundingMode(5), 10, -10, value, status)), kStatusInvalidValue);
   EXPECT_EQ(value, -2);
}

TEST(Int128, RoundingAcceptsTheLimitsThemselves)
{
   struct {
      i128 value, max, min, rounded;
   } const cases[] = {{near(9.75), 10, -10, 10},
                      {near(-10.25), 10, -10, -10},
                      {of(INT64_MAX, 1ULL << 62), kLargestWhole, kSmallest, kLargestWhole},
                      {kSmallest, kLargestWhole, kSmallest, kSmallest}};
   for (auto const& [number, max, min, rounded] : cases) {
      i128 value = number;
      EXPECT_EQ(STATUS_OF(EXPECT_EQ(i128RoundToInteger(kRoundToNearestEven, max, min, value, status), 0)), 0);
      EXPECT_EQ(value, rounded);
   }
}

} // namespace
