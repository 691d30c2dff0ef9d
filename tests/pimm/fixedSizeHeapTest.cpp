#include "pimm/tMemoryTest.h"

#include <cstring>

namespace {

using FixedSizeHeap = tMemoryTest;

TEST_F(FixedSizeHeap, HandsOutSlotsFromTheEndAndReusesTheLastReleased)
{
   iMemHeap* const heap = fixedSizeHeap(100, 20);
   uptr const base = newestRegion();

   tBlock blocks[]{allocate(20, heap), allocate(1, heap), allocate(20, heap)};
   EXPECT_EQ(addressOf(blocks[0]), base + 72);
   EXPECT_EQ(addressOf(blocks[1]), base + 40);
   EXPECT_EQ(addressOf(blocks[2]), base + 8);
   EXPECT_EQ(refusal(8, heap), kStatusMemoryFull);

   for (int i : {0, 2, 1}) release(blocks[i]);
   tBlock const again = allocate(8, heap);
   EXPECT_EQ(addressOf(again), base + 40);
   release(again);
   EXPECT_EQ(destroy(heap), 0);
}

TEST_F(FixedSizeHeap, NeverLetsABlockReachBeyondItsSlot)
{
   // Slots are 72 bytes apart, so of two neighbours one has its data at 8 modulo 16.
   iMemHeap* const heap = fixedSizeHeap(3 * 72, 64, true);
   std::vector<tBlock> held{allocate(64, heap)};
   if (addressOf(held[0]) % 16 == 8) held.push_back(allocate(64, heap));
   uptr const slot = addressOf(held.back()) - 72;

   std::size_t const regions = nSim::allocatedBlocks().size();
   EXPECT_EQ(refusal(65, heap), kStatusMemoryFull);
   EXPECT_EQ(refusal(57, heap, kMemDefault, 16), kStatusMemoryFull);
   EXPECT_EQ(nSim::allocatedBlocks().size(), regions);

   tBlock const aligned = allocate(16, heap, kMemDefault, 16);
   EXPECT_EQ(addressOf(aligned), slot + 8);
   release(aligned);

   held.push_back(allocate(64, heap));
   EXPECT_EQ(addressOf(held.back()), slot);
   std::memset(dataOf(held.back()), 0xFF, 64);

   for (tBlock block : held) memDelete(dataOf(block));
   EXPECT_EQ(destroy(heap), 0);
}

TEST_F(FixedSizeHeap, GrowsToTwiceItsSizeEvenWithoutASlotOfItsOwn)
{
   iMemHeap* const heap = tMemHeap_createFixedSize(70'000, 70'000, kMemDefault, nullptr);
   tBlock const small = allocate(1, heap);
   uptr const address = addressOf(small);
   EXPECT_EQ(regionOf(small).size(), 140'000u);

   release(small);
   tBlock const whole = allocate(70'000, heap, kMemZeroFill);
   EXPECT_EQ(addressOf(whole), address);
   release(whole);
   EXPECT_EQ(destroy(heap), 0);
}

TEST_F(FixedSizeHeap, RaisesATinySlotSize)
{
   i32 status = 0;
   iMemHeap* const heap = tMemHeap_createFixedSize(64, 4, kMemDefault, &status);
   EXPECT_EQ(status, kWarningSizeRaised);
   release(allocate(8, heap));
   EXPECT_EQ(destroy(heap), 0);
}

} // namespace
