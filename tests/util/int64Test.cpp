#include <qvzor/int64.h>

#include <gtest/gtest.h>

namespace {

constexpr u64 kA{0x89ABCDEF, 0xF1234567};
constexpr u64 kB{0x00000002, 0x9000000D};

TEST(Int64, PlainFunctionsWorkInPlace)
{
   struct {
      void (*wide)(u64*, u64 const*);
      void (*narrow)(u64*, u32);
      std::uint64_t withB, withLowWordOfB;
   } const cases[] = {
      {u64_addU64, u64_addU32, 0x89ABCDF281234574, 0x89ABCDF081234574},
      {u64_subtractU64, u64_subtractU32, 0x89ABCDED6123455A, 0x89ABCDEF6123455A},
      {u64_multiplyU64, u64_multiplyU32, 0xD7A3D7072ECA863B, 0xF55D4C392ECA863B},
      {u64_divideU64, u64_divideU32, 0x35B9AE05, 0xF4BFA6E9},
      {u64_modulusU64, u64_modulusU32, 0x66B56F26, 0x7367CB92},
      {u64_xorU64, u64_xorU32, 0x89ABCDED6123456A, 0x89ABCDEF6123456A},
      {u64_andU64, u64_andU32, 0x290000005, 0x90000005},
      {u64_orU64, u64_orU32, 0x89ABCDEFF123456F, 0x89ABCDEFF123456F},
   };
   for (auto const& each : cases) {
      SCOPED_TRACE(&each - cases);
      u64 a = kA, b = kA;
      each.wide(&a, &kB);
      each.narrow(&b, kB.low);
      EXPECT_EQ(a.value(), each.withB);
      EXPECT_EQ(b.value(), each.withLowWordOfB);
   }

   u64 value{0, 0xFFFFFFFF};
   u64_increment(&value);
   EXPECT_EQ(value.high, 1u);
   u64_decrement(&value);
   u64_shiftLeftU32(&value, 32);
   u64_shiftRightU32(&value, 4);
   u64_invert(&value);
   EXPECT_EQ(value.value(), 0xF00000000FFFFFFFu);
}

TEST(Int64, ComparisonsAreUnsignedAndSeeTheHighWord)
{
   struct {
      int (*wide)(u64 const*, u64 const*);
      int (*narrow)(u64 const*, u32);
      int whenLessEqualGreater[3];
   } const cases[] = {{u64_equalsU64, u64_equalsU32, {0, 1, 0}},
                      {u64_notEqualsU64, u64_notEqualsU32, {1, 0, 1}},
                      {u64_lessThanU64, u64_lessThanU32, {1, 0, 0}},
                      {u64_greaterThanU64, u64_greaterThanU32, {0, 0, 1}},
                      {u64_lessThanEqualsU64, u64_lessThanEqualsU32, {1, 1, 0}},
                      {u64_greaterThanEqualsU64, u64_greaterThanEqualsU32, {0, 1, 1}}};
   u64 const pivot{0, 0x80000000};
   u64 const operands[] = {{0, 5}, pivot, {0x80000000, 0x80000000}};
   for (auto const& each : cases) {
      for (int i = 0; i < 3; ++i) {
         EXPECT_EQ(each.wide(&operands[i], &pivot), each.whenLessEqualGreater[i]) << &each - cases;
         EXPECT_EQ(each.narrow(&operands[i], pivot.low), each.whenLessEqualGreater[i]) << &each - cases;
      }
   }
}

TEST(Int64, DivisionLeavesQuotientAndRemainder)
{
   u64 x = kA, y = kB;
   u64{}._divide(x, y);
   EXPECT_EQ(x.value(), 0x35B9AE05u);
   EXPECT_EQ(y.value(), 0x66B56F26u);

   std::int64_t const cases[][4] = {{-7, 2, -3, -1}, {7, -2, -3, 1}, {7, -1, -7, 0}, {INT64_MIN, -1, INT64_MIN, 0}};
   for (auto const& [dividend, divisor, quotient, remainder] : cases) {
      i64 a = dividend, b = divisor;
      i64{}._divide(a, b);
      EXPECT_EQ(a.value(), quotient);
      EXPECT_EQ(b.value(), remainder);
   }

   i64 product = -3;
   product._multiply(0x80000000);
   EXPECT_EQ(product.value(), -6442450944);
}

} // namespace
