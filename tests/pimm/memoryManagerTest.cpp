/*
 * Runs the module's heaps and blocks on a simulated platform that can refuse a chosen malloc or
 * semaphore. Tests of the load begin with the module detached; the others begin with it loaded.
 * The heap that served a block is told by the size of the platform region around it, and returned
 * memory by the number of regions still out. The failure sweeps run one body repeatedly under
 * different refusals, so that body has to clean up whatever it managed to make. At the end four
 * tasks trade blocks under random failures.
 */
#include "pimm/tMemoryTest.h"

#include "os/tBackgroundTask.h"
#include "pimm/heapFactory.h"
#include "pimm/pimmsingle.h"

#include <vx/memory.h>

#include <gmock/gmock.h>

#include <cstring>
#include <list>
#include <numeric>
#include <random>
#include <set>

using testing::ContainsRegex;
using testing::HasSubstr;

namespace {

using MemoryStartUp = tDetachedTest;
using MemoryManager = tMemoryTest;

TEST_F(MemoryStartUp, AbortsTheLoadWithoutMemory)
{
   nSim::failCall(nSim::kMalloc);
   EXPECT_FALSE(machine.attach());

   std::string const line = R"(\[qvzors\]  Warning: \./source/[a-zA-Z/]+\.cpp:[0-9]+ - )";
   EXPECT_THAT(nSim::takeConsole(), ContainsRegex("^" + line + "pimmLoad: Memory full. status=-50352\n" + line +
                                                  "VxWorks: Init kInitClnPackage: memory: failed! status=-50352\n$"));
}

TEST_F(MemoryStartUp, NamesTheStepThatFailedAndLeavesNothing)
{
   std::uint64_t nth = 0;
   // The messages stand in the order of the load's mallocs: pass n refuses the nth, so a refused
   // fifth malloc must report the internal heap. A malloc added to the load needs an entry at its
   // own place here.
   for (char const* message :
        {"pimmLoad: Memory full", "pimmLoad: Memory full", "pimmLoad: Failure creating block header stack",
         "pimmLoad: Memory full", "initializeMemoryManager: Failure creating internal heap",
         "initializeMemoryManager: initPlatformDependentMM failed",
         "initializeMemoryManager: initPlatformDependentMM failed",
         "initializeMemoryManager: Failure creating public heap",
         "initializeMemoryManager: Failure creating fixed size heap",
         "initializeMemoryManager: Failure creating page locked heap"}) {
      nSim::failCall(nSim::kMalloc, ++nth);
      EXPECT_EQ(pimmLoad(nullptr), kStatusMemoryFull);
      EXPECT_THAT(nSim::takeConsole(), HasSubstr(std::string{message} + ". status=-50352\n"));
      EXPECT_EQ(machine.audit(), "") << message;
   }

   for (nth = 1; nth <= 3; ++nth) {
      nSim::failCall(nSim::kSemCreate, nth);
      EXPECT_EQ(pimmLoad(nullptr), kStatusOSError);
      EXPECT_EQ(machine.audit(), "");
   }
   EXPECT_EQ(_memNew(1, kMemDefault), nullptr);
}

TEST_F(MemoryManager, SurvivesEveryFailedAllocationOfItsLoad)
{
   underAllocationFailures([&](tAllocationFault& fault) {
      // The fixture has loaded the module already, so it is unloaded first; otherwise the load
      // under test would not start from nothing.
      machine.detach();
      i32 status = 0;
      fault.during([&] { status = pimmLoad(nullptr); });
      // Equality checks both directions: a refusal must not be swallowed, and a load without one
      // must succeed.
      EXPECT_EQ(status < 0, fault.struck());
      if (status == 0) pimmUnload(nullptr);
   });
}

TEST_F(MemoryManager, ChoosesTheHeapBySizeFlagsAndAlignment)
{
   // Returns the size of the region that holds the block, which identifies the heap. The region is
   // looked up before the release; afterwards only the size in the span is read, not its memory.
   auto const heapOf = [](u32 size, tMemAllocationFlags flags, u32 alignment = 8) {
      tBlock const block = allocate(size, nullptr, flags, alignment);
      auto const region = regionOf(block);
      EXPECT_EQ(block.getPageLockedPointer(nullptr) != nullptr, flags != kMemDefault);
      release(block);
      return region.size();
   };

   // A region of exactly 100'000 has no heap object in it, so the block came from the fixed size
   // heap. One byte more than 64, or an alignment of 16, moves it to the local heap. From 64'000
   // bytes on it gets its own region.
   EXPECT_EQ(heapOf(64, kMemDefault, 4), 100'000u);
   EXPECT_EQ(heapOf(65, kMemDefault), 100'000 + kHeapObjectSize);
   EXPECT_EQ(heapOf(64, kMemDefault, 16), 100'000 + kHeapObjectSize);
   EXPECT_EQ(heapOf(63'999, kMemDefault), 100'000 + kHeapObjectSize);
   EXPECT_EQ(heapOf(63'999, kMemNonPaged), 64'048 + kHeapObjectSize);
   EXPECT_EQ(heapOf(64'000, kMemDefault), 64'016u);
   EXPECT_EQ(heapOf(64'000, kMemNonPaged), 64'016u);
   // A region of its own measures the size rounded up to 8, plus the alignment, plus 8: one byte
   // gives 8 + 8 + 8 = 24, and nine bytes give 16 + 8 + 8 = 32.
   EXPECT_EQ(heapOf(1, kMemOwnHeap), 24u);
   EXPECT_EQ(heapOf(9, kMemContiguous), 32u);
   EXPECT_EQ(refusal(8, nullptr, kMemNeedsHeap), kStatusNotPossible);
}

TEST_F(MemoryManager, GivesADescriptorPageARegionOfItsOwn)
{
   std::uint64_t const mallocs = nSim::callCount(nSim::kMalloc);
   std::size_t const regions = nSim::allocatedBlocks().size();
   tBlock const page = allocate(4000, nullptr, tMemAllocationFlags{0x27}, 4096);

   EXPECT_EQ(nSim::callCount(nSim::kMalloc), mallocs + 1);
   // 4000 + 4096 + 8: the alignment is paid for in full, because the platform may start the region
   // anywhere.
   EXPECT_EQ(regionOf(page).size(), 8104u);
   EXPECT_EQ(addressOf(page) % 4096, 0u);
   EXPECT_EQ(std::count(dataOf(page), dataOf(page) + 4000, 0), 4000);
   EXPECT_EQ(page.getPageLockedPointer(nullptr), page.getPagedPointer(nullptr));
   EXPECT_EQ(page.getPhysicalAddress(12, nullptr), addressOf(page) + 12);

   release(page);
   EXPECT_EQ(nSim::allocatedBlocks().size(), regions);
}

/// Has the platform's next large block start at `residue` modulo `modulus`, by three blocks that it holds meanwhile.
/// They are larger than any gap of a machine that has just started, so each comes from the end of its free memory.
class tSteeredRegion {
public:
   tSteeredRegion(uptr residue, uptr modulus)
   {
      constexpr u32 kLarge = 256 << 10;
      _fillers[0] = nVx::malloc(kLarge);
      _fillers[1] = nVx::malloc(kLarge);
      // What the platform puts between two neighbours. This relies on the second filler lying
      // directly behind the first.
      uptr const overhead = uptr(_fillers[1]) - uptr(_fillers[0]) - kLarge;
      uptr const next = uptr(_fillers[1]) + kLarge + overhead + kLarge + overhead;
      // Lengthening the third filler moves the following block by as much. With modulus 0x10000,
      // if `next` ends in 0xFFF0 and the residue is 8, it grows by 0x18 and the block starts at a
      // multiple plus 8. The subtraction may wrap below zero, which leaves the remainder right
      // only for a modulus that is a power of two.
      _fillers[2] = nVx::malloc(kLarge + (residue - next) % modulus);
   }

   ~tSteeredRegion()
   {
      for (void* filler : _fillers) nVx::free(filler);
   }

private:
   std::array<void*, 3> _fillers{};
};

TEST_F(MemoryManager, PlacesABlockOfItsOwnWhereverItsRegionLies)
{
   struct tCase {
      u32 alignment;
      uptr residue;
      u32 size;
      tMemAllocationFlags flags;
   };
   // The residues lie on, just behind and just before a multiple of the alignment: from 0xFFF8 the
   // next multiple is 8 bytes on, from 0xFFF0 it is 16, and from 8 it is 0xFFF8.
   for (auto [alignment, residue, size, flags] : {tCase{0x10000, 0, 8, kMemOwnHeap},
                                                  {0x10000, 8, 100'000, kMemOwnHeap},
                                                  {0x10000, 0xFFF0, 3, kMemContiguous},
                                                  {0x10000, 0xFFF8, 8, kMemOwnHeap},
                                                  {0x10000, 0xFFF8, 70'001, tMemAllocationFlags(0x27)},
                                                  {0x20000, 0, 8, kMemOwnHeap},
                                                  {0x20000, 0x1FFF8, 8, kMemOwnHeap},
                                                  {0x100000, 0x80000, 64, kMemContiguous}}) {
      tSteeredRegion const steered{residue, alignment};
      i32 status = 0;
      tBlock block;
      block.allocate(size, &status, flags, alignment);
      ASSERT_EQ(status, 0) << std::hex << alignment << " at " << residue;
      // Without this the later checks could pass on a region that starts elsewhere, and the case
      // would prove nothing.
      ASSERT_EQ(uptr(regionOf(block).data()) % alignment, residue) << "the region was not steered";

      EXPECT_EQ(addressOf(block) % alignment, 0u);
      EXPECT_EQ(block.getBlockSize(nullptr), size);
      EXPECT_LE(addressOf(block) + size, uptr(regionOf(block).data()) + regionOf(block).size());
      EXPECT_EQ(block.getPageLockedPointer(nullptr), dataOf(block));
      EXPECT_TRUE(!(flags & kMemZeroFill) || u32(std::count(dataOf(block), dataOf(block) + size, 0)) == size);
      // Every byte is written before the lookup and the release, so data that overlapped the
      // block's bookkeeping would show in one of them.
      std::memset(dataOf(block), 0x5A, size);
      tBlock found;
      found.assignPointer(dataOf(block), nullptr);
      EXPECT_EQ(found, block);

      // Counted while the fillers are still held, since they go only at the end of the round and
      // would upset the difference.
      std::size_t const regions = nSim::allocatedBlocks().size();
      release(block);
      EXPECT_EQ(nSim::allocatedBlocks().size(), regions - 1);
   }
}

TEST_F(MemoryManager, RefusesSizesThatWouldWrap)
{
   EXPECT_EQ(refusal(0xFFFFFFFF), kStatusBadSize);
   // In 32 bits 8 + 0xFFFFFFF8 is 0, so an unchecked sum would ask for a tiny region.
   EXPECT_EQ(refusal(8, nullptr, kMemOwnHeap, 0xFFFFFFF8), kStatusBadSize);
   EXPECT_EQ(refusal(8, nullptr, kMemDefault, 0xFFFFFFFF), kStatusMemoryFull);

   iMemHeap* const heap = localHeap(1000, true);
   // These sizes lie 80, 32 and 1 below 2^32. The heap may grow, and a region for growth must be
   // larger than the request, so the sums on that path are tried too. Destroying the heap
   // afterwards shows that the refusals left it intact.
   for (u32 size : {0xFFFFFFB0u, 0xFFFFFFE0u, 0xFFFFFFFFu}) EXPECT_EQ(refusal(size, heap), kStatusMemoryFull);
   EXPECT_EQ(destroy(heap), 0);
}

TEST_F(MemoryManager, RefusesHeapsThatCannotBe)
{
   auto const refuses = [](tMemHeapParameters const& parameters) {
      return statusOf([&](i32* status) { EXPECT_EQ(tMemHeapFactory::create(parameters, status), nullptr); });
   };
   // A local heap takes its size first, a fixed size heap its slot size first. So 23 is a heap
   // size in both places, and 0xFFFFFFF8 is a slot size.
   EXPECT_EQ(refuses({kMemHeapGrowableLocal, kMemDefault, {.local = {23, 0}}}), kStatusBadSize);
   EXPECT_EQ(refuses({kMemHeapLocal, kMemDefault, {.local = {0xFFFFFFF0, 0}}}), kStatusBadSize);
   EXPECT_EQ(refuses({kMemHeapFixedSize, kMemDefault, {.fixedSize = {0xFFFFFFF8, 1000, 0}}}), kStatusBadSize);
   EXPECT_EQ(refuses({kMemHeapGrowableFixedSize, kMemDefault, {.fixedSize = {8, 23, 0}}}), kStatusBadSize);
   EXPECT_EQ(refuses({tMemHeapType{2}, kMemDefault, {}}), kStatusInvalidValue);
   EXPECT_EQ(statusOf([](i32* status) { tMemHeap_createDevice(1000, nullptr, kMemDefault, status); }),
             kStatusNotSupported);
}

TEST_F(MemoryManager, DestroysAnUnregisteredHeapAllTheSame)
{
   EXPECT_EQ(destroy(___tMemHeapFactory::createLocalHeap(1000, kMemDefault, nullptr, false)), kStatusNotPossible);
}

TEST_F(MemoryManager, AddsHeaderStacksAheadOfNeedAndKeepsOneSpare)
{
   iMemHeap* const heap = localHeap(500'000);
   // Counted once the heap has its region. The heap cannot grow, so a new region from here on can
   // only be a header stack.
   std::size_t const regions = nSim::allocatedBlocks().size();

   // The take that finds nine headers left, and so gets slot 8, adds the stack; its first size is refused here.
   std::vector<tBlock> blocks;
   nSim::failCall(nSim::kMalloc);
   while (nSim::allocatedBlocks().size() == regions) blocks.push_back(allocate(8, heap));
   EXPECT_EQ(blocks.back().handle(), 0x1'0009u);
   // Eight of these take slots 7 to 0 of the first stack. The last two come from the top of the
   // second, and the lower half of a handle is the slot plus one.
   for (int i = 0; i < 10; ++i) blocks.push_back(allocate(8, heap));
   EXPECT_EQ(blocks.back().handle(), 0x2'0000u + 4095);

   while (nSim::allocatedBlocks().size() < regions + 3) blocks.push_back(allocate(8, heap));
   for (tBlock block : blocks) release(block);
   // Three stacks were added; with all blocks gone two are returned and one stays as the spare.
   EXPECT_EQ(nSim::allocatedBlocks().size(), regions + 1);
   EXPECT_EQ(destroy(heap), 0);
}

TEST_F(MemoryManager, ClearsAwayAndCountsWhatClientsLeft)
{
   char outside[16];
   tBlock external, shared, locked = allocate(100);
   external.assignExternalPointer(sizeof outside, outside, nullptr);
   shared.openSharedMemory("left", 10, kMemSharedCreate, nullptr);
   locked.lockBlock(nullptr);
   // The block is left both locked and mapped, so the unload has to cope with a block in use.
   locked.mapMemoryToUserMode(100, 0, nullptr);
   localHeap(1000);
   fixedSizeHeap(1000, 16);
   allocate(100'000);

   machine.detach();
   auto const leaks = machine.takeLeaks();
   // Two heaps are made by call; the third comes with a block. The external block has its own
   // count and is not among the three blocks.
   EXPECT_EQ(leaks.heaps, 3u);
   EXPECT_EQ(leaks.externalBlocks, 1u);
   EXPECT_EQ(leaks.blocks, 3u);
}

TEST_F(MemoryManager, ReportsEveryFailedAllocationAndLeaksNothing)
{
   underAllocationFailures([](tAllocationFault& fault) {
      char outside[16];
      i32 status = 0;
      tBlock small, large, external, shared;
      iMemHeap* local = nullptr;
      iMemHeap* slots = nullptr;
      void* mapped = nullptr;

      fault.during([&] {
         local = tMemHeap_createLocal(100, kMemDefault, &status);
         slots = tMemHeap_createFixedSize(100, 8, kMemDefault, &status);
         // 200 bytes do not fit a heap made with 100, so it must take more memory, which gives the
         // sweep another malloc to refuse.
         small.allocate(200, local, &status);
         large.allocate(100'000, &status);
         external.assignExternalPointer(sizeof outside, outside, &status);
         shared.openSharedMemory("swept", 70'000, kMemSharedCreate, &status);
         small.lockBlock(&status);
         mapped = small.mapMemoryToUserMode(8, 0, &status);
      });
      EXPECT_EQ(status == kStatusMemoryFull || status == kStatusNotPossible, fault.struck()) << status;

      // The cleanup runs outside the faults, but with `status` still holding any failure and with
      // pointers and references that may be null or empty. Each call has to accept that. Blocks go
      // before the heap they lie in.
      small.unmapMemoryFromUserMode(mapped, nullptr);
      shared.closeSharedMemory(&status);
      external.unassignExternalPointer(&status);
      large.free(&status);
      small.free(&status);
      tMemHeap_destroy(slots, &status);
      tMemHeap_destroy(local, &status);
   });
}

TEST_F(MemoryManager, TheSweepFailsEachAllocationAloneAndWithAllThatFollow)
{
   std::set<std::string> outcomes;
   underAllocationFailures([&](tAllocationFault& fault) {
      std::string outcome;
      // The large blocks need a malloc each time. The small one between them normally comes from a
      // heap that exists, so its sign shows whether it needed one.
      for (u32 size : {100'000, 8, 100'000}) {
         fault.during([&] {
            void* const block = memNew(size, kMemDefault);
            outcome += block ? '+' : '-';
            memDelete(block);
         });
      }
      outcomes.insert(outcome);
   });
   // "-++" is the first malloc refused alone, "-+-" the same one refused with all that follow.
   EXPECT_THAT(outcomes, testing::IsSupersetOf({"+++", "-++", "++-", "-+-"}));
#ifdef QVZOR_CHECKED
   // In a checked build the small block can fail as well, so it needs a malloc there.
   EXPECT_THAT(outcomes, testing::IsSupersetOf({"+-+", "+--", "---"}));
#endif
}

class MemoryStress : public tMemoryTest {
protected:
   static constexpr std::size_t kBlocksPerTask = 3000;

   static void churn(unsigned seed)
   {
      std::mt19937 random{seed};
      std::vector<tBlock> live(kBlocksPerTask);
      for (tBlock& block : live) fill(block, random);
      for (std::size_t step = 0; step < kBlocksPerTask; ++step) {
         // Refuses one of the next three mallocs, whichever task makes it. Hence any `fill` may be
         // refused, not just this task's.
         if (step % 50 == 0) nSim::failCall(nSim::kMalloc, 1 + random() % 3);
         if (step % 500 == 0) nSim::sleepFor(std::chrono::milliseconds{1});

         tBlock& block = live[random() % live.size()];
         checkAndFree(block);
         fill(block, random);
      }
      for (tBlock& block : live) checkAndFree(block);
   }

private:
   // The result runs from 1 to 251: it fits a byte, never looks like zero fill, and differs for
   // neighbouring handles. Handle 0x1'0009 gives 65545 % 251 + 1 = 35.
   static u8 patternOf(tBlock block) { return u8(block.handle() % 251 + 1); }

   static void fill(tBlock& block, std::mt19937& random)
   {
      constexpr u32 kAlignments[]{1, 8, 8, 8, 12, 16, 64, 512};
      u32 const alignment = kAlignments[random() % std::size(kAlignments)];
      // About half the sizes are 0 to 64, the range of the fixed size heap; the rest go up to 599.
      // Zero is a valid size.
      u32 const size = random() % (random() % 2 ? 65 : 600);
      auto const flags = tMemAllocationFlags((random() & (kMemZeroFill | kMemNonPaged)) | (random() % 99 ? 0 : 0x08));

      i32 status = 0;
      block.allocate(size, &status, flags, alignment);
      // A refusal leaves the reference empty. `checkAndFree` later takes it like any other, as its
      // size is 0.
      if (status == kStatusMemoryFull) return;

      ASSERT_EQ(block.getBlockSize(&status), size);
      // Blocks lie on multiples of 8 whatever is asked, so alignment 12 must give a multiple of 24
      // and alignment 1 a multiple of 8.
      ASSERT_EQ(addressOf(block) % std::lcm(alignment, 8), 0u);
      // Must come before the pattern is written. The memory often held another block's pattern, so
      // missing zeroes would be noticed.
      ASSERT_TRUE(!(flags & kMemZeroFill) || isFilledWith(block, 0));
      std::memset(dataOf(block), patternOf(block), size);
   }

   static void checkAndFree(tBlock& block)
   {
      tBlock found;
      found.assignPointer(dataOf(block), nullptr);
      ASSERT_EQ(found, block);
      ASSERT_TRUE(isFilledWith(block, patternOf(block)));
      block.free(nullptr);
   }

   static bool isFilledWith(tBlock block, u8 value)
   {
      u32 const size = block.getBlockSize(nullptr);
      // Comparing the data with itself one byte on proves all bytes equal to the first: three
      // bytes compare 0 and 1 with 1 and 2. Size 0 has to leave early, or `size - 1` would wrap.
      return size == 0 || (dataOf(block)[0] == value && std::memcmp(dataOf(block), dataOf(block) + 1, size - 1) == 0);
   }
};

TEST_F(MemoryStress, KeepsTheBlocksOfFourTasksApart)
{
   underSeeds(1, [] {
      std::list<nSim::tBackgroundTask> tasks;
      for (unsigned seed = 1; seed <= 4; ++seed) tasks.emplace_back([seed] { churn(seed); });
      // Destroying a task waits for its end, so all four have finished before the failures are
      // switched off. A refusal still pending would otherwise strike later code.
      tasks.clear();
      nSim::stopFailing();
   });
}

} // namespace
