#include <qvzor/random.h>

#include <gtest/gtest.h>

namespace {

TEST(Random, OneSeedAlwaysGivesOneSequence)
{
   for (int round = 0; round < 2; ++round) {
      ssSeedRandom(12345);
      for (u32 expected : {1792514758u, 2861301403u, 4102677440u}) EXPECT_EQ(ssRandom(0xFFFFFFFF), expected);
      for (int draw = 4; draw < 1000; ++draw) EXPECT_EQ(ssRandom(draw % 2), 0u);
      EXPECT_EQ(ssRandom(1'000'000), 868051u);
   }
}

} // namespace
