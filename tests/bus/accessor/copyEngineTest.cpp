/*
 * Checks how accessors copy between local memory and bus memory, or between two bus spaces: which
 * access widths they choose, when they reverse bytes, and what they refuse. A fake space backed by
 * sixteen bytes records the width and address of each access, so the tests can compare both the
 * data and the way it was moved. The fixture describes one block of local memory and one bus
 * window, and its copy helper turns a list of chunk sizes into the arguments of copyMemory. Block
 * moves are tested apart, as they take an element width and no chunk list.
 */
#include "bus/accessor/tNarrowAccessor.h"
#include "support/statusOf.h"

#include <qvzor/byteOrder.h>

#include <gmock/gmock.h>

#include <numeric>

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

using tBytes = std::vector<u8>;

/// Sixteen bytes of bus memory at address 0 that start as `first`, `first` + 1 and so on, and a log of the accesses.
class tSpace : public tNarrowAccessor<tSpace, iBusAccessor> {
public:
   explicit tSpace(u8 first = 0) { std::iota(bytes.begin(), bytes.end(), first); }

   void setByteOrders(u32 data, u32 access)
   {
      _dataByteOrder = data;
      _accessByteOrder = access;
   }

   void setWidths(u32 mask) { _copyWidthMask = mask; }

   template <typename T>
   T _load(u32 address, i32& status)
   {
      _note("r", sizeof(T), address, status);
      // Loads in the processor's own order, so a reversal seen in a test comes from the copy code
      // and not from this space.
      return loadInOrder<std::endian::native, T>(&bytes.at(address));
   }

   template <typename T>
   void _store(u32 address, T value, i32& status)
   {
      _note("w", sizeof(T), address, status);
      storeInOrder<std::endian::native>(&bytes.at(address), value);
   }

   tBytes head(std::size_t count) const { return {bytes.begin(), bytes.begin() + count}; }

   tBytes bytes = tBytes(16);
   std::vector<std::string> accesses;
   i32 failure = 0;

private:
   void _note(char const* direction, std::size_t width, u32 address, i32& status)
   {
      accesses.push_back(direction + std::to_string(width) + "@" + std::to_string(address));
      // Only the status tells of the failure; the load or store still takes place.
      status = mergeStatus(status, failure);
   }
};

class CopyEngine : public testing::Test {
protected:
   /// Copies between offsets as the flavour would: on the source's accessor, with the destination's as the other.
   static i32 copy(iBusAccessor& accessor, iBusAccessor* other, tBusMemoryReference const* source, u32 from,
                   tBusMemoryReference const* destination, u32 to, std::vector<u32> chunks, u32 repeatCount,
                   bool backwards = false)
   {
      // Must be summed before the terminating 0 is added below. Chunks of 1 and 3 repeated twice
      // make (1 + 3) * 2 = 8 bytes.
      u32 const byteCount = std::accumulate(chunks.begin(), chunks.end(), u32{0}) * repeatCount;
      chunks.push_back(0);
      return STATUS_OF(accessor.copyMemory(other, false, backwards, source, from, destination, to, chunks.data(),
                                           repeatCount, byteCount, *status));
   }

   u64 localAddress() const { return reinterpret_cast<uptr>(local); }

   tSpace space;
   // Aligned to 8, so that the offsets in a test alone decide which access widths are possible.
   alignas(8) u8 local[8] = {1, 2, 3, 4, 5, 6, 7, 8};
   tBusWindowReservation reservation;
   // A reference with a reservation stands for bus memory, one with a kernel address for local
   // memory.
   tBusMemoryReference onBus{.identity = 0, .kernelReservation = &reservation};
   tBusMemoryReference inMemory{.identity = 0, .kernelAddress = reinterpret_cast<uptr>(local)};
};

TEST_F(CopyEngine, ReversesEachElementBetweenLocalMemoryAndTheBus)
{
   struct tCase {
      std::vector<u32> chunks;
      u32 repeatCount;
      tBytes onBus;
   };
   // Chunks are the units of reversal. With 1 and 3 repeated twice, the bytes split into 1 | 2 3 4
   // | 5 | 6 7 8 and become 1 | 4 3 2 | 5 | 8 7 6.
   for (tCase const& test : {tCase{{4}, 2, {4, 3, 2, 1, 8, 7, 6, 5}},
                             {{1}, 8, {1, 2, 3, 4, 5, 6, 7, 8}},
                             {{2, 2, 4}, 1, {2, 1, 4, 3, 8, 7, 6, 5}},
                             {{1, 3}, 2, {1, 4, 3, 2, 5, 8, 7, 6}}}) {
      EXPECT_EQ(copy(space, nullptr, &inMemory, 0, &onBus, 0, test.chunks, test.repeatCount), 0);
      EXPECT_EQ(space.head(8), test.onBus);

      // Cleared so that the copy back has to restore all eight bytes; reversing the same chunks
      // twice gives the original order.
      std::ranges::fill(local, 0);
      EXPECT_EQ(copy(space, nullptr, &onBus, 0, &inMemory, 0, test.chunks, test.repeatCount), 0);
      EXPECT_THAT(local, ElementsAre(1, 2, 3, 4, 5, 6, 7, 8));
   }
}

TEST_F(CopyEngine, TakesTheWidestAccessThatSuitsBothAddressesAndTheLength)
{
   struct tCase {
      u32 from, to, length;
      bool backwards;
      std::vector<std::string> accesses;
   };
   // One width serves the whole copy and has to divide both offsets and the length. From 2 to 8
   // the source offset allows only 2; a length of 6 also gives three accesses of 2, not one of 4
   // and one of 2. The backward case overlaps: bytes 4 to 7 are read before the write to 4
   // replaces them.
   for (tCase const& test : {tCase{0, 8, 8, false, {"r4@0", "w4@8", "r4@4", "w4@12"}},
                             {0, 4, 8, true, {"r4@4", "w4@8", "r4@0", "w4@4"}},
                             {2, 8, 4, false, {"r2@2", "w2@8", "r2@4", "w2@10"}},
                             {0, 9, 2, false, {"r1@0", "w1@9", "r1@1", "w1@10"}},
                             {0, 8, 6, false, {"r2@0", "w2@8", "r2@2", "w2@10", "r2@4", "w2@12"}}}) {
      space.accesses.clear();
      EXPECT_EQ(copy(space, nullptr, &onBus, test.from, &onBus, test.to, {1}, test.length, test.backwards), 0);
      EXPECT_EQ(space.accesses, test.accesses);
   }
}

TEST_F(CopyEngine, BetweenTwoSpacesConvertsOnlyWhenTheirByteOrdersDiffer)
{
   // Starts at 0x80, so its own bytes cannot be mistaken for copied ones. Byte 4 staying 0x84
   // shows that the copy ends after four bytes.
   tSpace other{0x80};
   EXPECT_EQ(copy(space, &other, &onBus, 4, &onBus, 0, {4}, 1), 0);
   EXPECT_THAT(space.accesses, ElementsAre("r4@4"));
   EXPECT_THAT(other.head(5), ElementsAre(4, 5, 6, 7, 0x84));

   // Now only the second space has the other byte order, and the same four bytes arrive as 7, 6,
   // 5, 4.
   other.setByteOrders(1, 1);
   EXPECT_EQ(copy(space, &other, &onBus, 4, &onBus, 0, {4}, 1), 0);
   EXPECT_THAT(other.head(5), ElementsAre(7, 6, 5, 4, 0x84));
}

TEST_F(CopyEngine, CopiesPlainlyForASpaceInTheProcessorsByteOrder)
{
   space.setByteOrders(1, 1);
   EXPECT_EQ(copy(space, nullptr, &inMemory, 0, &onBus, 4, {4}, 2), 0);
   // Without a reversal the copy can use four-byte accesses, where the reversing copy of the same
   // length takes eight single ones.
   EXPECT_THAT(space.accesses, ElementsAre("w4@4", "w4@8"));
   EXPECT_THAT(space.head(13), ElementsAre(0, 1, 2, 3, 1, 2, 3, 4, 5, 6, 7, 8, 12));

   space.accesses.clear();
   // With data and access orders that differ, the bytes are fetched one at a time but keep their
   // sequence: 0, 1 land at local offset 4.
   space.setByteOrders(1, 0);
   EXPECT_EQ(copy(space, nullptr, &onBus, 0, &inMemory, 4, {2}, 1), 0);
   EXPECT_THAT(space.accesses, ElementsAre("r1@0", "r1@1"));
   EXPECT_THAT(local, ElementsAre(1, 2, 3, 4, 0, 1, 7, 8));
}

TEST_F(CopyEngine, RefusesWhatItCannotCopy)
{
   EXPECT_EQ(copy(space, nullptr, nullptr, 0, &onBus, 0, {4}, 1), kStatusInvalidObject);
   EXPECT_EQ(copy(space, nullptr, &onBus, 0, nullptr, 0, {4}, 1), kStatusInvalidObject);
   // Called directly, because the helper always passes a chunk list and this case needs a null
   // one.
   EXPECT_EQ(STATUS_OF(space.copyMemory(nullptr, 0, 0, &onBus, 0, &inMemory, 0, nullptr, 1, 4, *status)),
             kStatusInvalidObject);
   // Neither side is on the bus, so there is nothing for the accessor to access.
   EXPECT_EQ(copy(space, nullptr, &inMemory, 0, &inMemory, 4, {4}, 1), kStatusNotSupported);

   space.setByteOrders(1, 1);
   // Leaves only four-byte accesses. Offsets 2 and 6 are not multiples of four, and narrower
   // accesses, which would fit, are no longer allowed.
   space.setWidths(4);
   EXPECT_EQ(copy(space, nullptr, &inMemory, 0, &onBus, 2, {4}, 1), kStatusNotPossible);
   EXPECT_EQ(copy(space, nullptr, &onBus, 0, &onBus, 6, {4}, 1), kStatusNotPossible);
   EXPECT_THAT(space.accesses, IsEmpty());
}

TEST_F(CopyEngine, RunsOnAfterAFailedAccess)
{
   space.failure = kStatusOSError;
   EXPECT_EQ(copy(space, nullptr, &inMemory, 0, &onBus, 0, {4}, 2), kStatusOSError);
   // Two elements of four bytes are reversed byte by byte, which makes eight writes. All are
   // attempted although the first already failed.
   EXPECT_EQ(space.accesses.size(), 8u);
}

TEST_F(CopyEngine, MovesWholeElementsOnly)
{
   struct tCase {
      bool toBus, fixed;
      u32 byteCount, width;
      i32 status;
      std::vector<std::string> accesses;
   };
   // Seven bytes of width 4 move one element and drop the other three bytes. Widths 8 and 3 move
   // nothing and still leave the status at 0, so a caller cannot learn of it from the status. The
   // last row starts with an error and must do nothing.
   for (tCase const& test : {tCase{true, false, 6, 2, 0, {"w2@4", "w2@6", "w2@8"}},
                             {false, true, 8, 4, 0, {"r4@4", "r4@4"}},
                             {true, false, 7, 4, 0, {"w4@4"}},
                             {true, false, 8, 8, 0, {}},
                             {true, false, 6, 3, 0, {}},
                             {true, false, 8, 1, kStatusInvalidParameter, {}}}) {
      space.accesses.clear();
      i32 status = test.status;
      space.moveBlock(test.toBus, test.fixed, 4, localAddress(), test.byteCount, test.width, status);
      EXPECT_EQ(status, test.status);
      EXPECT_EQ(space.accesses, test.accesses);
   }
   // Relies on the order of the rows: the first put 1, 2, 3, 4 at bus address 4, and the second
   // read that address twice. The bus address stood still while the local one advanced.
   EXPECT_THAT(local, ElementsAre(1, 2, 3, 4, 1, 2, 3, 4));
}

} // namespace
