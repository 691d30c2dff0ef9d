#include "pimm/tMemoryTest.h"

#include <gmock/gmock.h>

#include <map>
#include <random>

using testing::ElementsAre;

namespace {

using LocalHeap = tMemoryTest;

TEST_F(LocalHeap, PlacesFirstFitAndPassesOverAnExactFit)
{
   iMemHeap* const heap = localHeap(1000);
   uptr const base = newestRegion();

   tBlock blocks[]{allocate(100, heap), allocate(100, heap), allocate(100, heap)};
   EXPECT_EQ(addressOf(blocks[0]), base + 8);
   EXPECT_EQ(addressOf(blocks[1]), base + 120);
   EXPECT_EQ(addressOf(blocks[2]), base + 232);

   release(blocks[1]);
   blocks[1] = allocate(100, heap);
   EXPECT_EQ(addressOf(blocks[1]), base + 120);

   for (tBlock block : blocks) release(block);
   EXPECT_EQ(refusal(977, heap), kStatusMemoryFull);
   EXPECT_EQ(addressOf(allocate(976, heap)), base + 8);

   EXPECT_EQ(destroy(heap), kWarningHeapNotEmpty);
   machine.detach();
   EXPECT_EQ(machine.takeLeaks().blocks, 1u);
}

TEST_F(LocalHeap, GrowsFromItsOldestHeapAndGivesBackOneAtATime)
{
   std::size_t const before = nSim::allocatedBlocks().size();
   iMemHeap* const heap = tMemHeap_createLocal(100'000, kMemDefault, nullptr);

   std::vector<tBlock> blocks;
   for (int i = 0; i < 11; ++i) blocks.push_back(allocate(60'000, heap));
   uptr const newest = newestRegion();

   for (tBlock block : blocks) {
      EXPECT_THAT(heapSizesSince(before), ElementsAre(100'000, 200'000, 400'000, 400'000));
      release(block);
   }
   EXPECT_THAT(heapSizesSince(before), ElementsAre(100'000, 200'000, 400'000));
   EXPECT_EQ(newestRegion(), newest);

   EXPECT_EQ(destroy(heap), 0);
   EXPECT_EQ(nSim::allocatedBlocks().size(), before);
}

TEST_F(LocalHeap, SizesItsGrowthToTheRequestAndToWhatThePlatformHas)
{
   struct tCase {
      u32 heapSize, request, failingMalloc;
      std::size_t grownBy;
   };
   for (auto [heapSize, request, failingMalloc, grownBy] :
        {tCase{1000, 2000, 0, 2048}, {600'000, 400'000, 0, 1'000'000}, {1000, 600, 1, 1000}, {1000, 976, 1, 1024}}) {
      iMemHeap* const heap = localHeap(heapSize, true, kMemNonPaged);
      tBlock const filler = allocate(heapSize - 24, heap);
      std::size_t const before = nSim::allocatedBlocks().size();

      if (failingMalloc) nSim::failCall(nSim::kMalloc, failingMalloc);
      tBlock const block = allocate(request, heap);
      EXPECT_THAT(heapSizesSince(before), ElementsAre(grownBy));
      EXPECT_NE(block.getPageLockedPointer(nullptr), nullptr);

      release(block);
      release(filler);
      EXPECT_EQ(destroy(heap), 0);
   }
}

TEST_F(LocalHeap, ChangesNothingWhenHeadersRunOut)
{
   iMemHeap* const heap = localHeap(4096);
   tBlock const first = allocate(8, heap, kMemDefault, 256);
   uptr const base = uptr(regionOf(first).data());

   // Small blocks of another heap use up the headers, of which the platform supplies no more.
   iMemHeap* const spare = localHeap(200'000);
   std::vector<tBlock> hoard;
   nSim::failCall(nSim::kMalloc, 1, nSim::tRepeat::kFromThenOn);
   for (i32 status = 0; status == 0;) hoard.emplace_back().allocate(8, spare, &status);
   hoard.pop_back();
   EXPECT_EQ(refusal(1000, heap), kStatusMemoryFull);

   // With one header to be had, a block that leaves both a rest and a gap cannot be cut.
   release(hoard.back());
   hoard.pop_back();
   EXPECT_EQ(refusal(1000, heap, kMemDefault, 256), kStatusMemoryFull);

   nSim::stopFailing();
   for (tBlock block : hoard) release(block);
   release(first);
   tBlock const whole = allocate(4096 - 24, heap);
   EXPECT_EQ(addressOf(whole), base + 8);
   release(whole);
   EXPECT_EQ(destroy(heap), 0);
   EXPECT_EQ(destroy(spare), 0);
}

/// The placement rules at their plainest: lists that are walked from the start.
class tModel {
public:
   void addHeap(uptr start, u32 size)
   {
      _heaps.insert(_heaps.begin() + !_heaps.empty(), tHeap{start, start + size, {{start, size}}});
   }

   /// The address of the data, or 0 when the chain has to grow.
   uptr allocate(u32 size, u32 alignment)
   {
      for (tHeap& heap : _heaps) {
         auto const isRoomy = [&](auto span) { return span.second - 8 >= size + alignment + 8; };
         if (std::ranges::none_of(heap.free, isRoomy)) continue;

         for (auto [start, length] : heap.free) {
            uptr const data = (start + 8 + alignment - 1) / alignment * alignment;
            uptr const dataEnd = data + (size + 7) / 8 * 8;
            if (dataEnd <= start + length) return _cut(heap, start, start + length, data, dataEnd);
         }
      }
      return 0;
   }

   void release(uptr data)
   {
      auto [start, end] = _used.extract(data).mapped();
      auto& free = std::ranges::find_if(_heaps, [&](auto& heap) { return heap.start < data && data < heap.end; })->free;

      if (auto after = free.extract(end)) end += after.mapped();
      auto const before = std::ranges::find_if(free, [&](auto span) { return span.first + span.second == start; });
      if (before != free.end()) start = before->first;
      free[start] = end - start;
   }

private:
   struct tHeap {
      uptr start, end;
      std::map<uptr, uptr> free;
   };

   uptr _cut(tHeap& heap, uptr start, uptr end, uptr data, uptr dataEnd)
   {
      heap.free.erase(start);
      if (end - dataEnd >= 16) heap.free[dataEnd] = std::exchange(end, dataEnd) - dataEnd;
      if (uptr const gap = data - 8 - start; gap >= 24) heap.free[std::exchange(start, data - 8)] = gap;
      _used[data] = {start, end};
      return data;
   }

   std::vector<tHeap> _heaps;
   std::map<uptr, std::pair<uptr, uptr>> _used;
};

TEST_F(LocalHeap, PlacesEveryBlockWhereAWalkOfTheListsWould)
{
   constexpr u32 kAlignments[]{8, 8, 8, 16, 24, 32, 64, 256};
   iMemHeap* const heap = localHeap(5003, true);
   tModel model;
   model.addHeap(newestRegion(), 5003);

   std::mt19937 random;
   std::vector<tBlock> live(800);
   for (int step = 0; step < 12'000; ++step) {
      tBlock& block = live[random() % live.size()];
      if (!block.empty()) {
         model.release(addressOf(block));
         block.free(nullptr);
         continue;
      }

      u32 const size = 8 + random() % 400;
      u32 const alignment = kAlignments[random() % std::size(kAlignments)];
      block = allocate(size, heap, kMemDefault, alignment);

      uptr expected = model.allocate(size, alignment);
      if (expected == 0) {
         bool const isFirstGrowth = regionOf(block).size() < 20'000;
         model.addHeap(newestRegion(), isFirstGrowth ? 10'006 : 20'012);
         expected = model.allocate(size, alignment);
      }
      ASSERT_EQ(addressOf(block), expected) << "step " << step;
   }

   for (tBlock block : live) release(block);
   EXPECT_EQ(destroy(heap), 0);
}

} // namespace
