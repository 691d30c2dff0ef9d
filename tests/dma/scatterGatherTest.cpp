/*
 * Checks the two scatter-gather list classes by editing real lists and comparing the descriptors
 * they leave in memory with a plain expected chain. Each test runs once for the short and once for
 * the long descriptor format. The fixture builds lists from size and address pairs and reads them
 * back by following the chain from the first node's physical address, so links and contents are
 * both tested. The tests cover random edits, byte lookup, refused edits, device addresses,
 * page-locked buffers and failing allocations.
 */
#include "dma/descriptors.h"
#include "pimm/tPIMMmemoryManager.h"
#include "support/statusOf.h"
#include "support/tBuffer.h"
#include "support/tModuleTest.h"

#include <qvzor/core/tSGLZANT.h>

#include <random>

namespace {

constexpr u32 kSelfConfig = tDescriptor::kSelfConfig;

template <typename tList>
class ScatterGatherList : public tModuleTest {
protected:
   static constexpr bool kIsLong = std::is_same_v<tList, tSGLZANTLong>;

   static tChain chainOf(iSGL& list) { return readChain(list.begin()->getNodePhysicalAddress(), kIsLong); }

   // A piece whose size is kSelfConfig takes the overload without a size. For data, the bus
   // address doubles as the logical address, so a test can check either against the same number;
   // such a pointer must not be dereferenced.
   static void insert(iSGL& list, tSGLIterator position, tDescriptor piece, i32* status = nullptr)
   {
      if (piece.size == kSelfConfig)
         list.insertNodeBefore(position, piece.address, status);
      else
         list.insertNodeBefore(position, reinterpret_cast<void*>(uptr{piece.address}), piece.address, piece.size,
                               status);
   }

   static void fill(iSGL& list, tChain const& pieces)
   {
      for (tDescriptor const piece : pieces) insert(list, list.end(), piece);
   }

   // An index equal to the number of nodes gives end(); a larger one would step past it.
   static tSGLIterator at(iSGL& list, u32 index)
   {
      tSGLIterator position = list.begin();
      while (index-- > 0) ++position;
      return position;
   }
};

using tLists = testing::Types<tSGLZANTShort, tSGLZANTLong>;
TYPED_TEST_SUITE(ScatterGatherList, tLists);

TYPED_TEST(ScatterGatherList, KeepsTheChainInStepWithAnyRunOfEdits)
{
   TypeParam list{nullptr};
   tChain expected;
   // The engine's output is fixed by the standard, and it is used with a plain remainder, so the
   // same edits come on every platform.
   std::minstd_rand random{7};

   // Long enough to outgrow several blocks of entries and of descriptors, and to reuse entries in another form.
   for (u32 edit = 0; edit < 1500; ++edit) {
      // The extra value lets an edit fall on end(), where only an insertion is possible.
      u32 const index = random() % (expected.size() + 1);
      u32 const choice = random() % 5;
      tSGLIterator position = this->at(list, index);
      tSGLIterator const following = position.next();

      // Removal and splitting both leave the iterator at the node that followed the edited one. A
      // split of 100 bytes at 0x1000 gives 40 at 0x1000 and 60 at 0x1028, and the iterator stands
      // after both.
      if (index < expected.size() && choice == 0) {
         list.removeNode(position, nullptr);
         ASSERT_EQ(position, following);
         expected.erase(expected.begin() + index);
      } else if (index < expected.size() && choice == 1 && expected[index].size == 100) {
         list.splitNode(position, 40, nullptr);
         ASSERT_EQ(position, following);
         ASSERT_EQ(uptr(position.previous()->getMemoryLogicalAddress()), expected[index].address + 40);
         expected[index].size = 40;
         expected.insert(expected.begin() + index + 1, {60, expected[index].address + 40});
      } else {
         // Also reached by choice 1 when the node is not a whole 100 byte piece. Each edit has an
         // address of its own, 0x1000 apart, so a misplaced entry shows.
         tDescriptor const piece{choice == 2 ? kSelfConfig : 100, 0x1000 * (edit + 1)};
         this->insert(list, position, piece);
         expected.insert(expected.begin() + index, piece);
      }
      if (edit % 100 == 99) {
         ASSERT_EQ(this->chainOf(list), expected);
      }
   }
   // About a fifth of the edits remove a node and the rest add one, so some 900 nodes are
   // expected; fewer than this would leave growth untested.
   ASSERT_GT(expected.size(), 700u);

   auto const mallocs = nSim::callCount(nSim::kMalloc);
   list.clear(nullptr);
   EXPECT_TRUE(list.isEmpty());
   EXPECT_EQ(list.begin(), list.end());
   this->fill(list, expected);
   EXPECT_EQ(this->chainOf(list), expected);
   EXPECT_EQ(nSim::callCount(nSim::kMalloc), mallocs) << "a cleared list has its entries to use again";
}

TYPED_TEST(ScatterGatherList, FindsBytesInDataNodesOnly)
{
   TypeParam list{nullptr};
   u32 offsetInNode = 0;
   EXPECT_EQ(STATUS_OF(list.findNode(0, offsetInNode, status)), kStatusBadOffset);

   this->fill(list, {{kSelfConfig, 8}, {50, 0x1000}, {kSelfConfig, 8}, {50, 0x2000}, {kSelfConfig, 8}});
   struct tCase {
      u32 offset, node, offsetInNode;
      i32 status = 0;
   };
   // The data holds 100 bytes, in nodes 1 and 3. Offset 50 skips the self-config node between
   // them, 100 is still accepted as the end of node 3, and 101 gives end() with an error.
   for (auto const& wanted : {tCase{0, 1, 0}, {49, 1, 49}, {50, 3, 0}, {100, 3, 50}, {101, 5, 0, kStatusBadOffset}}) {
      i32 status = 0;
      EXPECT_EQ(list.findNode(wanted.offset, offsetInNode, &status), this->at(list, wanted.node)) << wanted.offset;
      EXPECT_EQ(offsetInNode, wanted.offsetInNode) << wanted.offset;
      EXPECT_EQ(status, wanted.status) << wanted.offset;
   }
}

TYPED_TEST(ScatterGatherList, RefusesEditsThatMakeNoSense)
{
   TypeParam list{nullptr};
   tChain const pieces{{100, 0x1000}, {kSelfConfig, 8}};
   this->fill(list, pieces);

   struct tCase {
      u32 node, offset;
      i32 status;
   };
   // Node 0 has 100 bytes, so a split at 0 or 100 would leave an empty half. Node 1 is the
   // self-config node and node 2 is end(); offset 0 is refused as an offset even on node 1.
   for (auto const& split : {tCase{0, 0, kStatusBadOffset},
                             {0, 100, kStatusBadOffset},
                             {1, 0, kStatusBadOffset},
                             {1, 4, kStatusInvalidValue},
                             {2, 4, kStatusInvalidValue}}) {
      tSGLIterator position = this->at(list, split.node);
      EXPECT_EQ(STATUS_OF(list.splitNode(position, split.offset, status)), split.status);
   }

   tSGLIterator first = list.begin(), end = list.end();
   EXPECT_EQ(STATUS_OF(list.removeNode(end, status)), kStatusInvalidValue);
   EXPECT_EQ(STATUS_OF(list.insertListBefore(end, &list, status)), kStatusNotSupported);
   EXPECT_EQ(STATUS_OF(list.removeList(first, end, status)), kStatusNotSupported);
   EXPECT_EQ(STATUS_OF(list.copyAndAdjust({}, status)), kStatusNotSupported);
   EXPECT_EQ(this->chainOf(list), pieces);

   // Under an error nothing is read, written or added, but clearing up goes on.
   i32 failed = kStatusTimeout;
   EXPECT_EQ(first->getSize(&failed), 0u);
   first->setSize(1, &failed);
   this->insert(list, end, {1, 1}, &failed);
   // Steps back to the self-config node and removes it despite the error. The 100 byte piece must
   // remain, with the size that setSize left alone.
   list.removeNode(--end, &failed);
   EXPECT_EQ(failed, kStatusTimeout);
   EXPECT_EQ(this->chainOf(list), tChain{pieces[0]});
}

TYPED_TEST(ScatterGatherList, HoldsDeviceAddressesInTheLongFormatOnly)
{
   TypeParam list{nullptr};
   tSGLIterator position = list.end();
   // A warning does not stop the calls as an error would, and success must not overwrite it.
   i32 status = kWarningUnknownAttribute;
   list.insertNodeBefore(position, 0x7000, nullptr, 0x1000, 100, &status);

   if (this->kIsLong) {
      // The iterator still stands at end() after the insertion, so one step back reaches the new
      // node.
      list.splitNode(--position, 40, &status);
      EXPECT_EQ(status, kWarningUnknownAttribute);
      EXPECT_EQ(descriptorWord(list.begin()->getNodePhysicalAddress(), 2), 0x7000u);
      EXPECT_EQ(list.begin().next()->getDeviceAddress(), 0x7000u + 40);
   } else {
      EXPECT_EQ(status, kStatusNotSupported);
      EXPECT_TRUE(list.isEmpty());
      EXPECT_EQ(statusOf([&](i32* own) { position->getDeviceAddress(own); }), kStatusNotSupported);
   }
}

TYPED_TEST(ScatterGatherList, DescribesEachPageLockedBlockWithOneNode)
{
   TypeParam list{nullptr};
   tBuffer const large{65536}, small{10}, paged{100, kPIMMDefault};
   tChain const expected{{65536, large.address()}, {10, small.address()}};

   EXPECT_EQ(tPIMMmemoryManager::getScatterGatherList(large.reference(), &list), 0);
   EXPECT_EQ(tPIMMmemoryManager::getScatterGatherList(small.reference(), &list), 0);
   EXPECT_EQ(tPIMMmemoryManager::getScatterGatherList(paged.reference(), &list), kStatusInvalidObject);
   EXPECT_EQ(tPIMMmemoryManager::getScatterGatherList({}, &list), kStatusInvalidObject);
   EXPECT_EQ(this->chainOf(list), expected);
   EXPECT_EQ(list.begin()->getMemoryLogicalAddress(), large.bytes().data());

   nSim::failCall(nSim::kMalloc, 1, nSim::tRepeat::kFromThenOn);
   // Free entries may still take some nodes, so the loop goes on until the list has to allocate.
   // That failure empties the whole list, including nodes from earlier calls.
   i32 status = 0;
   while (status == 0) status = tPIMMmemoryManager::getScatterGatherList(small.reference(), &list);
   nSim::stopFailing();
   EXPECT_EQ(status, kStatusMemoryFull);
   EXPECT_TRUE(list.isEmpty());
}

TYPED_TEST(ScatterGatherList, KeepsItsNodesWhenThePoolCannotGrow)
{
   this->underAllocationFailures([&](tAllocationFault& fault) {
      fault.during([&] {
         i32 status = 0;
         TypeParam list{&status};
         if (status < 0) return;

         tChain inserted;
         while (inserted.size() < 400) {
            tDescriptor const piece{4, u32(4 * inserted.size())};
            this->insert(list, list.end(), piece, &status);
            if (status < 0) break;
            // Recorded only after success, so the chain must hold exactly the nodes inserted
            // before the failure, possibly none.
            inserted.push_back(piece);
         }
         EXPECT_TRUE(status == 0 || status == kStatusMemoryFull) << status;
         EXPECT_EQ(this->chainOf(list), inserted);
      });
   });
}

} // namespace
