#include <qvzor/random.h>

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

/// The subtractive generator as a driver author is told it works: 55 words, of which a seeding writes all but one.
class tModel {
public:
   void seed(std::uint32_t value)
   {
      std::uint32_t current = 1;
      std::uint32_t previous = value;
      _table[kSize - 1] = value;
      for (std::uint32_t i = 0; i < kSize - 1; ++i) {
         std::uint32_t const slot = kStride * i % kSize;
         _table[slot] = current;
         current = previous - current;
         previous = _table[slot];
      }
      for (int pass = 0; pass < kWarmUpPasses; ++pass) {
         for (std::uint32_t i = 0; i < kSize; ++i) _table[i] -= _table[(i + kPartner) % kSize];
      }
      _next = 0;
   }

   std::uint32_t draw()
   {
      _next = (_next + 1) % kSize;
      return _table[_next] -= _table[(_next + kPartner) % kSize];
   }

   /// Takes the module's table from its next draws, which replace every word in turn. (A word of 0xFFFFFFFF would
   /// read as 0, a chance of one in 78 million.)
   void copyFromModule()
   {
      for (std::uint32_t i = 1; i <= kSize; ++i) _table[i % kSize] = ssRandom(kAnyValue);
      _next = 0;
   }

   static constexpr std::uint32_t kAnyValue = 0xFFFFFFFF;

private:
   static constexpr std::uint32_t kSize = 55, kStride = 21, kPartner = 31;
   static constexpr int kWarmUpPasses = 4;

   std::array<std::uint32_t, kSize> _table{};
   std::uint32_t _next = 0;
};

std::vector<std::uint32_t> draws(auto draw)
{
   std::vector<std::uint32_t> values(1000);
   for (auto& value : values) value = draw() % tModel::kAnyValue;
   return values;
}

/// Before its first seeding, every word of the table is 0.
TEST(Random, TheModelGivesTheSequenceOfAFreshTable)
{
   tModel fresh;
   fresh.seed(12345);
   auto const values = draws([&] { return fresh.draw(); });
   EXPECT_EQ(std::vector(values.begin(), values.begin() + 3),
             (std::vector<std::uint32_t>{1792514758, 2861301403, 4102677440}));
   EXPECT_EQ(values.back() % 1'000'000, 868051u);
}

TEST(Random, ASeedingKeepsTheOneWordThatItSkips)
{
   ssSeedRandom(12345);
   tModel model;
   model.copyFromModule();

   std::vector<std::uint32_t> rounds[2];
   for (auto& round : rounds) {
      ssSeedRandom(12345);
      model.seed(12345);
      round = draws([] { return ssRandom(tModel::kAnyValue); });
      EXPECT_EQ(round, draws([&] { return model.draw(); }));
   }
   EXPECT_NE(rounds[0], rounds[1]);
}

TEST(Random, ALimitOfOneOrNoneGivesZero)
{
   for (u32 limit : {0u, 1u}) {
      for (int draw = 0; draw < 100; ++draw) EXPECT_EQ(ssRandom(limit), 0u);
   }
}

} // namespace
