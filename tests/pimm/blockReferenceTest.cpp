#include "pimm/tMemoryTest.h"

#include <qvzor/legacyMemory.h>

#include <cstring>

namespace {

using BlockReference = tMemoryTest;
using SharedMemory = tMemoryTest;
using LegacyMemory = tMemoryTest;

TEST_F(BlockReference, UnderAnErrorOnlyReleases)
{
   tBlock block = allocate(3);
   tBlock const same = block;

   i32 status = kStatusTimeout;
   block.allocate(8, &status);
   block.assignPointer(nullptr, &status);
   block.lockBlock(&status);
   EXPECT_EQ(block, same);
   EXPECT_EQ(block.getPointer(&status), nullptr);
   EXPECT_EQ(block.getBlockSize(&status), 0u);
   EXPECT_EQ(new (kMemDefault, &status) int, nullptr);
   EXPECT_EQ(block.getPageLockedPointer(nullptr), nullptr);
   EXPECT_EQ(block.getBlockSize(nullptr), 3u);

   block.free(&status);
   EXPECT_TRUE(block.empty());
   EXPECT_EQ(status, kStatusTimeout);
}

TEST_F(BlockReference, CountsLocks)
{
   tBlock block = allocate(100);
   i32 status = 0;
   tMemBlockReference_lockBlock(&block, &status);
   tMemBlockReference_lockBlock(&block, &status);
   tMemBlockReference_unlockBlock(&block, &status);
   EXPECT_EQ(block.getPageLockedPointer(&status), block.getPagedPointer(&status));
   block.unlockBlock(&status);
   EXPECT_EQ(block.getPageLockedPointer(&status), nullptr);
   EXPECT_EQ(status, 0);
   block.unlockBlock(&status);
   EXPECT_EQ(status, kStatusPageUnlockFailed);
   release(block);

   block = allocate(100, nullptr, kMemNonPaged);
   EXPECT_EQ(statusOf([&](i32* unlocked) { block.unlockBlock(unlocked); }), 0);
   EXPECT_NE(block.getPageLockedPointer(nullptr), nullptr);
   release(block);
}

TEST_F(BlockReference, FreeDropsAllLocks)
{
   for (u32 size : {64, 100, 100'000}) {
      tBlock block = allocate(size);
      u8* const data = dataOf(block);
      block.lockBlock(nullptr);
      block.lockBlock(nullptr);
      release(block);

      block = allocate(size);
      EXPECT_TRUE(size > 100 || dataOf(block) == data);
      EXPECT_EQ(block.getPageLockedPointer(nullptr), nullptr);
      block.lockBlock(nullptr);
      block.unlockBlock(nullptr);
      EXPECT_EQ(block.getPageLockedPointer(nullptr), nullptr);
      release(block);
   }
}

TEST_F(BlockReference, DestroyingAHeapDropsTheLocksAndMappingsOfItsBlocks)
{
   // With a filler, the block lies in a heap that the first one grew, and goes with the chain.
   for (u32 const fillerSize : {0u, 40u}) {
      iMemHeap* const heap = localHeap(64, fillerSize != 0);
      if (fillerSize != 0) allocate(fillerSize, heap);
      tBlock block = allocate(fillerSize != 0 ? 1000 : 40, heap);

      // The block has no slack, and its lock covers the handle word before its data too.
      constexpr u32 kHandleWord = 8;
      u32 const size = block.getBlockSize(nullptr);
      u32 const length = size + kHandleWord;
      u8* const start = dataOf(block) - kHandleWord;
      block.lockBlock(nullptr);
      void* mapped = block.mapMemoryToUserMode(size, 0, nullptr);
      ASSERT_NE(mapped, nullptr);
      EXPECT_EQ(destroy(heap), kWarningHeapNotEmpty);
      EXPECT_EQ(statusOf([&](i32* status) { block.unmapMemoryFromUserMode(mapped, status); }), kStatusInvalidObject)
         << fillerSize;

      tBlock later;
      later.assignExternalPointer(length, start, nullptr);
      later.lockBlock(nullptr);
      later.unlockBlock(nullptr);
      EXPECT_EQ(later.getPageLockedPointer(nullptr), nullptr) << fillerSize;
      EXPECT_EQ(statusOf([&](i32* status) { later.mapMemoryToUserMode(length, 0, status); }), kStatusNotAvailable)
         << fillerSize;
      later.unassignExternalPointer(nullptr);
   }
   // The blocks that went with their heaps count as never freed: the one block, then the filler and the block.
   machine.detach();
   EXPECT_EQ(machine.takeLeaks().blocks, 3u);
}

TEST_F(BlockReference, KeepsExternalMemoryApartFromTheHeaps)
{
   char outside[32];
   i32 status = 0;
   tBlock whole, half, owned = allocate(8);
   tMemBlockReference_assignExternalPointer(&whole, 32, outside, &status, nullptr);
   half.assignExternalPointerNonShared(16, outside, &status);
   EXPECT_EQ(whole.getPointer(&status), outside);
   EXPECT_EQ(half.getBlockSize(&status), 16u);

   // Both start at one address, but each has a lock record of its own.
   whole.lockBlock(&status);
   half.lockBlock(&status);
   half.lockBlock(&status);
   whole.unlockBlock(&status);
   EXPECT_EQ(whole.getPageLockedPointer(&status), nullptr);
   half.unlockBlock(&status);
   EXPECT_EQ(half.getPageLockedPointer(&status), outside);

   EXPECT_EQ(statusOf([&](i32* refused) { whole.free(refused); }), kStatusInvalidObject);
   EXPECT_EQ(statusOf([&](i32* refused) { owned.unassignExternalPointer(refused); }), kStatusInvalidObject);
   whole.unassignExternalPointer(&status);
   half.unassignExternalPointer(&status);
   owned.free(&status);
   EXPECT_TRUE(whole.empty());
   EXPECT_EQ(status, 0);
}

TEST_F(BlockReference, MapsOnlyLockedBlocksAndUnmapsOnce)
{
   tBlock block = allocate(100);
   EXPECT_EQ(statusOf([&](i32* status) { block.mapMemoryToUserMode(10, 4, status); }), kStatusNotAvailable);

   block.lockBlock(nullptr);
   void* mapped = tMemBlockReference_mapMemoryToUserMode(&block, 10, 4, nullptr);
   void* again = mapped;
   EXPECT_EQ(mapped, dataOf(block) + 4);

   EXPECT_EQ(statusOf([&](i32* status) { tMemBlockReference_unmapMemoryFromUserMode(&block, &mapped, status); }), 0);
   EXPECT_EQ(mapped, nullptr);
   EXPECT_EQ(statusOf([&](i32* status) { block.unmapMemoryFromUserMode(again, status); }), kStatusInvalidObject);
   EXPECT_NE(again, nullptr);
   release(block);
}

TEST_F(BlockReference, CopiesOverlappingRangesAndRefusesEmptyReferences)
{
   tBlock block = allocate(9), none;
   char text[9] = "........";
   i32 status = 0;
   tMemBlockReference_copy2(&block, "abcdefgh", 9, 0, 0, &status);
   tMemBlockReference_copy(&block, &block, 4, 2, 0, &status);
   tMemBlockReference_copy4(&block, &block, nullptr, 3, 4, 5, &status);
   tMemBlockReference_copy1(text, &block, 7, 1, 0, &status);
   EXPECT_STREQ(text, ".ababdgh");

   tBlock::copy(none, text, 0, 0, 0, &status);
   EXPECT_EQ(status, 0);
   EXPECT_EQ(statusOf([&](i32* refused) { tBlock::copy(none, text, 1, 64, 0, refused); }), kStatusInvalidObject);
   EXPECT_EQ(statusOf([&](i32* refused) { tBlock::copy(block, none, 1, 0, 64, refused); }), kStatusInvalidObject);
   release(block);
}

TEST_F(BlockReference, PlainFormsRefuseANullReference)
{
   tBlock block = allocate(8);
   char outside[8];
   void* mapped = nullptr;
   using tCall = std::function<uptr(i32*)>;
   std::pair<char const*, tCall> const calls[] = {
      {"allocate", [](i32* status) { return tMemBlockReference_allocate(nullptr, 8, status, kMemDefault, 8), 0; }},
      {"allocateFromHeap",
       [](i32* status) { return tMemBlockReference_allocateFromHeap(nullptr, nullptr, 8, status, kMemDefault, 8), 0; }},
      {"allocateFromDevice",
       [](i32* status) {
          return tMemBlockReference_allocateFromDevice(nullptr, 8, 0, status, kMemDefault, 8, nullptr), 0;
       }},
      {"free", [](i32* status) { return tMemBlockReference_free(nullptr, status), 0; }},
      {"assignPointer",
       [&](i32* status) { return tMemBlockReference_assignPointer(nullptr, dataOf(block), status), 0; }},
      {"assignExternalPointer",
       [&](i32* status) { return tMemBlockReference_assignExternalPointer(nullptr, 8, outside, status, nullptr), 0; }},
      {"unassignExternalPointer",
       [](i32* status) { return tMemBlockReference_unassignExternalPointer(nullptr, status), 0; }},
      {"lockBlock", [](i32* status) { return tMemBlockReference_lockBlock(nullptr, status), 0; }},
      {"unlockBlock", [](i32* status) { return tMemBlockReference_unlockBlock(nullptr, status), 0; }},
      {"getPointer", [](i32* status) { return uptr(tMemBlockReference_getPointer(nullptr, status)); }},
      {"getPagedPointer", [](i32* status) { return uptr(tMemBlockReference_getPagedPointer(nullptr, status)); }},
      {"getPageLockedPointer",
       [](i32* status) { return uptr(tMemBlockReference_getPageLockedPointer(nullptr, status)); }},
      {"getPhysicalAddress",
       [](i32* status) { return uptr(tMemBlockReference_getPhysicalAddress(nullptr, 0, status)); }},
      {"getBlockSize", [](i32* status) { return uptr(tMemBlockReference_getBlockSize(nullptr, status)); }},
      {"mapMemoryToUserMode",
       [](i32* status) { return uptr(tMemBlockReference_mapMemoryToUserMode(nullptr, 8, 0, status)); }},
      {"unmapMemoryFromUserMode",
       [&](i32* status) { return tMemBlockReference_unmapMemoryFromUserMode(nullptr, &mapped, status), 0; }},
      {"unmapMemoryFromUserMode, no address",
       [&](i32* status) { return tMemBlockReference_unmapMemoryFromUserMode(&block, nullptr, status), 0; }},
      {"openSharedMemory",
       [](i32* status) {
          return tMemBlockReference_openSharedMemory(nullptr, "null", 8, kMemSharedCreate, status), 0;
       }},
      {"closeSharedMemory", [](i32* status) { return tMemBlockReference_closeSharedMemory(nullptr, status), 0; }},
      {"copy to", [&](i32* status) { return tMemBlockReference_copy(nullptr, &block, 1, 0, 0, status), 0; }},
      {"copy from", [&](i32* status) { return tMemBlockReference_copy(&block, nullptr, 1, 0, 0, status), 0; }},
      {"copy1", [&](i32* status) { return tMemBlockReference_copy1(outside, nullptr, 1, 0, 0, status), 0; }},
      {"copy2", [&](i32* status) { return tMemBlockReference_copy2(nullptr, outside, 1, 0, 0, status), 0; }},
      {"copy4 to", [&](i32* status) { return tMemBlockReference_copy4(nullptr, &block, nullptr, 1, 0, 0, status), 0; }},
      {"copy4 from",
       [&](i32* status) { return tMemBlockReference_copy4(&block, nullptr, nullptr, 1, 0, 0, status), 0; }},
   };
   for (auto const& [name, call] : calls) {
      i32 status = 0;
      EXPECT_EQ(call(&status), 0u) << name;
      EXPECT_EQ(status, kStatusInvalidObject) << name;
      status = kStatusTimeout;
      call(&status);
      EXPECT_EQ(status, kStatusTimeout) << name;
   }

   using tLegacyCall = std::function<i32()>;
   tPIMMblockReferenceBase legacy;
   std::pair<char const*, tLegacyCall> const legacyCalls[] = {
      {"allocateMemory", [] { return tPIMMblockReference_allocateMemory(nullptr, 8, kPIMMDefault, 8); }},
      {"freeMemory", [] { return tPIMMblockReference_freeMemory(nullptr); }},
      {"assignPointer", [&] { return tPIMMblockReference_assignPointer(nullptr, dataOf(block)); }},
      {"assignExternalPointer",
       [&] { return tPIMMblockReference_assignExternalPointer(nullptr, 8, outside, nullptr); }},
      {"unassignExternalPointer", [] { return tPIMMblockReference_unassignExternalPointer(nullptr); }},
      {"lockBlock", [] { return tPIMMblockReference_lockBlock(nullptr); }},
      {"unlockBlock", [] { return tPIMMblockReference_unlockBlock(nullptr); }},
      {"pimmCopyMemoryForC to", [&] { return pimmCopyMemoryForC(&legacy, nullptr, 1, 0, 0); }},
      {"pimmCopyMemoryForC from", [&] { return pimmCopyMemoryForC(nullptr, &legacy, 1, 0, 0); }},
   };
   for (auto const& [name, call] : legacyCalls) EXPECT_EQ(call(), kStatusInvalidObject) << name;
   EXPECT_EQ(tPIMMblockReference_getPointer(nullptr), nullptr);
   EXPECT_EQ(tPIMMblockReference_getPagedPointer(nullptr), nullptr);
   EXPECT_EQ(tPIMMblockReference_getPageLockedPointer(nullptr), nullptr);
   EXPECT_EQ(tPIMMblockReference_getBlockSize(nullptr), 0u);

   release(block);
}

TEST_F(BlockReference, OneDeleteFreesHeapAndRuntimeLibraryMemory)
{
   std::size_t const regions = nSim::allocatedBlocks().size();
   void* const pooled = _memNewUsingCRT(10, kMemNonPaged | kMemZeroFill, nullptr);
   void* const direct = _memNewUsingCRT(10, kMemNonPaged, nullptr);
   EXPECT_EQ(nSim::allocatedBlocks().size(), regions + 1);
   EXPECT_EQ(uptr(direct), newestRegion() + 8);
   for (void* pointer : {pooled, direct, static_cast<void*>(nullptr)}) _memDelete(pointer);

   EXPECT_EQ(statusOf([](i32* status) { _memNewUsingCRT(0xFFFFFFF8, kMemNonPaged, status); }), kStatusBadSize);
}

TEST_F(BlockReference, AnOwnerFreesThroughAnyBase)
{
   struct iFirst {
      virtual ~iFirst() = default;
   };
   struct iSecond {
      virtual ~iSecond() = default;
   };
   struct tBoth : iFirst, iSecond {
      tOwned<int> part{new (kMemDefault) int};
   };
   tOwned<iSecond> const owner{new (kMemNonPaged) tBoth};
   EXPECT_NE(owner, nullptr);
}

#ifdef QVZOR_CHECKED
TEST_F(BlockReference, TheSanitizerSeesMisuseOfEveryKindOfHeap)
{
   for (u32 size : {3, 64, 1000, 100'001}) {
      auto* const data = static_cast<u8 volatile*>(memNew(size, kMemDefault));
      data[size - 1] = 1;
      EXPECT_DEATH(data[size] = 1, "AddressSanitizer") << size;

      memDelete(const_cast<u8*>(data));
      EXPECT_DEATH(data[0] = 1, "AddressSanitizer") << size;
   }
}
#endif

TEST_F(SharedMemory, OpensByNameUntilTheLastClose)
{
   auto const open = [](tBlock& block, char const* name, u32 size, tMemSharedMemoryFlags flags) {
      return statusOf([&](i32* status) { tMemBlockReference_openSharedMemory(&block, name, size, flags, status); });
   };
   auto const close = [](tBlock block) {
      return statusOf([&](i32* status) {
         block.closeSharedMemory(status);
         EXPECT_TRUE(block.empty());
      });
   };

   // These two names share a bucket.
   tBlock ab, by, again, none;
   EXPECT_EQ(open(ab, "ab", 100, kMemSharedCreate), 0);
   EXPECT_EQ(open(by, "by", 100, kMemSharedCreate | kMemSharedExclusive), 0);
   EXPECT_NE(ab, by);
   EXPECT_EQ(std::count(dataOf(ab), dataOf(ab) + 100, 0), 100);

   EXPECT_EQ(open(again, "ab", 50, kMemSharedOpenExisting), 0);
   EXPECT_EQ(again, ab);
   EXPECT_EQ(open(none, "ab", 101, kMemSharedCreate), kStatusNotPresent);
   EXPECT_EQ(open(none, "ab", 100, kMemSharedExclusive), kStatusAlreadyExists);
   EXPECT_EQ(open(none, "ab", 100, kMemSharedCreate | kMemSharedExclusive), kStatusAlreadyExists);
   EXPECT_EQ(open(none, nullptr, 100, kMemSharedCreate), kStatusNotPresent);
   EXPECT_EQ(open(none, "huge", 0xFFFFFFFF, kMemSharedCreate), kStatusMemoryFull);
   EXPECT_TRUE(none.empty());

   EXPECT_EQ(close(again), 0);
   dataOf(ab)[99] = 1;
   EXPECT_EQ(close(ab), 0);
   EXPECT_EQ(close(ab), kStatusNotPresent);
   EXPECT_EQ(open(none, "ab", 100, kMemSharedOpenExisting), kStatusNotPresent);
   EXPECT_EQ(close(by), 0);

   std::string const longName(300, 'n');
   EXPECT_EQ(open(ab, longName.c_str(), 8, kMemSharedCreate), 0);
   EXPECT_EQ(open(again, longName.c_str(), 8, kMemSharedOpenExisting), 0);
   EXPECT_EQ(close(ab), 0);
   EXPECT_EQ(close(again), 0);
}

TEST_F(LegacyMemory, ReturnsStatusesAndCopiesSourceFirst)
{
   tPIMMheapReference heap;
   EXPECT_EQ(heap.createLocalHeap(8, kPIMMDefault), kStatusBadSize);
   EXPECT_EQ(heap.heap(), nullptr);
   EXPECT_EQ(heap.createFixedSizeHeap(1000, 16, kPIMMDefault), 0);

   tPIMMtemplateBlockReference<char> block, none;
   EXPECT_EQ(block.allocateMemory(heap, 17), kStatusMemoryFull);
   EXPECT_EQ(block.allocateMemory(heap, 16, kPIMMZeroFill), 0);
   EXPECT_EQ(block.getBlockSize(), 16u);
   EXPECT_EQ(block._getBlock(), nullptr);

   EXPECT_EQ(pimmCopyMemory("0123456789", block, 4, 5, 0), 0);
   EXPECT_EQ(pimmCopyMemoryForC(&block, &block, 2, 0, 4), 0);
   EXPECT_STREQ(block.getPointer(), "567856");
   EXPECT_EQ(pimmCopyMemory(none, block, 1, 0, 0), kStatusInvalidObject);
   EXPECT_EQ(tPIMMblockReference_freeMemory(&block), 0);
   EXPECT_EQ(block, none);

   EXPECT_EQ(block.assignPointer(new (heap, kPIMMNonPaged) char[10]), 0);
   EXPECT_EQ(regionOf(block.reference()).size(), 1000u);
   pimmDeletePointer(block.getPointer());

   EXPECT_EQ(heap.destroyHeap(), 0);
   EXPECT_EQ(heap.heap(), nullptr);
}

} // namespace
