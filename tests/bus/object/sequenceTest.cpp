/*
 * Runs lists of bus operations, indexed accesses and atomic operations on one scripted bus, and
 * compares the accesses that reach its accessor with those expected. A list goes through run(),
 * which keeps the records and the sequence in the fixture, so a test can read back values,
 * advanced pointers and the place of a failure. The whole list is checked first and then run
 * record by record for each repetition, up to the first failure. Values to be read are queued in
 * the script beforehand; once the queue is empty, reads give 0.
 */
#include "bus/object/tScriptedBusTest.h"
#include "os/tBackgroundTask.h"

using namespace nBusOperation;
using namespace std::chrono_literals;
using testing::ElementsAre;

namespace {

class Sequence : public tScriptedBusTest {
protected:
   void SetUp() override
   {
      // The base set-up resets the script and must come before the bus is opened.
      tScriptedBusTest::SetUp();
      bus = open();
   }

   i32 run(std::vector<tBusSequenceRecord> list, u32 repeatCount = 1)
   {
      records = std::move(list);
      // The sequence points into the member vector, so its data is taken after the move. The 9s
      // only fill the progress fields: a test that then finds 1 there knows that the call wrote
      // it.
      sequence = {repeatCount, 9, u32(records.size()), 9, records.data()};
      iBus_readAndWrite(bus, &sequence, &status);
      return takeStatus();
   }

   iBus* bus;
   std::vector<tBusSequenceRecord> records;
   tBusSequence sequence;
};

TEST_F(Sequence, IsCheckedWholeBeforeAnyOfItRuns)
{
   struct tCase {
      tBusSequenceRecord record;
      i32 expected;
   };
   // Buffers must be present and aligned to the width: 0x1001 fails for 16 bits, 0x1002 for 32. A
   // poll needs a read and a mask other than 0, and neither a poll nor a comparison may expect
   // bits outside its mask: mask 1 with 2 expected could never match.
   for (auto [record, expected] : {tCase{{3}, kStatusInvalidOperation},
                                   {{0x80}, kStatusInvalidOperation},
                                   {{0x600}, kStatusInvalidOperation},
                                   {{kFIFO}, kStatusBadBuffer},
                                   {{kBlock | kWidth16, nullptr, 0, 0x1001}, kStatusBadBuffer},
                                   {{kFIFO | kWidth32, nullptr, 0, 0x1002}, kStatusBadBuffer},
                                   {{kStore | kRead, nullptr, 0x1000}, kStatusBadWriteMode},
                                   {{kStore}, kStatusInvalidObject},
                                   {{kPoll, nullptr, 0, 1}, kStatusBadReadMode},
                                   {{kPoll | kRead, nullptr, 0, 0, 0, 1}, kStatusBadWriteMode},
                                   {{kPoll | kRead, nullptr, 0, 1, 2, 3}, kStatusInvalidParameter},
                                   {{kCompare | kRead, nullptr, 0, 1, 0, 0}, kStatusBadWriteMode},
                                   {{kCompare | kRead, nullptr, 0, 3, 2, 1}, kStatusInvalidParameter}}) {
      // The bad record follows a good write. That no event is noted by the end of the test shows
      // that the write never ran, although the fault lies in record 1.
      EXPECT_EQ(run({{kWrite}, record}), expected) << std::hex << record.operation;
      EXPECT_EQ(sequence.currentRecord, 1u);
   }
   EXPECT_EQ(run({}), kStatusBadCount);
   EXPECT_EQ(run({{kWrite}}, 0), kStatusBadCount);
   sequence = {.recordCount = 1};
   bus->readAndWrite(&sequence, &status);
   EXPECT_EQ(takeStatus(), kStatusInvalidObject);
   bus->readAndWrite(nullptr, &status);
   EXPECT_EQ(status, kStatusInvalidObject);
   EXPECT_EVENTS();
}

TEST_F(Sequence, PollsOnceMoreThanItsCount)
{
   // A poll's last three fields are mask, expected value and count. The reads give 0, and 0 & 3 is
   // not 1, so a count of 2 makes three reads and the write after them is dropped.
   EXPECT_EQ(run({{kWrite, nullptr, 0, 7}, {kRead | kPoll, nullptr, 4, 0x3, 0x1, 2}, {kWrite}}), kStatusNoMatch);
   EXPECT_EVENTS("w8 0=7", "r8 4", "r8 4", "r8 4");
   EXPECT_EQ(sequence.currentRecord, 1u);

   gScript.reads = {0x3, 0xFD};
   // The first read gives 3 & 3 = 3, the second 0xFD & 3 = 1, which matches. With this count, one
   // more than the count wraps to 0 in 32 bits, and still the polling must go on.
   EXPECT_EQ(run({{kRead | kPoll, nullptr, 4, 0x3, 0x1, 0xFFFFFFFF}}), 0);
   EXPECT_EVENTS("r8 4", "r8 4");
}

TEST_F(Sequence, SaysWhereAComparisonOrAnAccessFailed)
{
   gScript.reads = {0x1234, 0xAB31, 0x5678, 0xAB41};
   // The comparison masks with 0xF0: 0xAB31 gives 0x30 and passes, 0xAB41 gives 0x40 and fails in
   // repetition 1. The third repetition never starts, and each record keeps the last value it
   // read.
   EXPECT_EQ(run({{kRead | kWidth16}, {kRead | kCompare | kWidth32, nullptr, 4, 0, 0x30, 0xF0}}, 3), kStatusNoMatch);
   EXPECT_EQ(std::pair(sequence.currentRepetition, sequence.currentRecord), (std::pair<u32, u32>(1, 1)));
   EXPECT_EQ(records[0].value, 0x5678u);
   EXPECT_EQ(records[1].value, 0xAB41u);
   gScript.takeEvents();

   gScript.badOffset = 4;
   EXPECT_EQ(run({{kWrite, nullptr, 4}, {kWrite, nullptr, 8}}), kStatusHardwareFault);
   EXPECT_EVENTS("w8 4=0");
}

TEST_F(Sequence, CarriesBuffersAndOffsetsFromOneRepetitionToTheNext)
{
   u16 in[3] = {};
   u32 out[2] = {0xA, 0xB};
   u8 stored[2] = {};
   gScript.reads = {0x0102, 0x0304};
   // The records themselves carry the progress. Two 16-bit reads move the first buffer pointer on
   // by two elements while its offset stays; two 32-bit writes move the second record's offset
   // from 0x10 to 0x18. A store does not advance: both repetitions put the low byte of 0x1FF in
   // the same place.
   EXPECT_EQ(run({{kRead | kFIFO | kWidth16, nullptr, 2, uptr(in)},
                  {kWrite | kBlock | kWidth32, nullptr, 0x10, uptr(out)},
                  {kStore, nullptr, uptr(stored), 0x1FF}},
                 2),
             0);
   EXPECT_EVENTS("r16 2", "w32 10=a", "r16 2", "w32 14=b");
   EXPECT_THAT(in, ElementsAre(0x0102, 0x0304, 0));
   EXPECT_THAT(stored, ElementsAre(0xFF, 0));
   EXPECT_EQ(records[0].value, uptr(in + 2));
   EXPECT_EQ(records[1].offset, 0x18u);
}

TEST_F(Sequence, OfOneBufferRecordIsABlockMoveThatLeavesTheRecord)
{
   void* const space = bus->createAddressSpace(kBusWindowMemory, 1, 0x100, nullptr);
   u32 words[4] = {};
   gScript.reads = {1, 2, 3};
   // The space starts at 0x100, so offset 8 shows as 108. A lone buffer record moves the same data
   // as repetitions would, but its pointer and offset are left as given.
   EXPECT_EQ(run({{kRead | kFIFO | kWidth32, space, 8, uptr(words)}}, 3), 0);
   EXPECT_THAT(words, ElementsAre(1, 2, 3, 0));
   EXPECT_EQ(run({{kWrite | kBlock | kWidth32, space, 8, uptr(words)}}, 2), 0);
   EXPECT_EVENTS("r32 108", "r32 108", "r32 108", "w32 108=1", "w32 10c=2");
   EXPECT_EQ(records[0].value, uptr(words));
   EXPECT_EQ(records[0].offset, 8u);
}

TEST_F(Sequence, IndexedAccessesWriteTheIndexFirstAndKeepACopy)
{
   u16 copy[2] = {};
   gScript.reads = {0x1234, 0x56};
   // Without an index width in the flags, the index arguments are ignored and only the data access
   // is made.
   EXPECT_EQ(iBus_read(bus, kWidth32 | kIndex8, nullptr, 4, 0, 7), 0x1234u);
   EXPECT_EQ(bus->read(kWidth8, nullptr, 4, 0, 7), 0x56u);
   iBus_write(bus, kWidth16 | kIndex32, nullptr, 4, 0xBEEF, 0, 9, copy);
   bus->write(kWidth8, nullptr, 4, 1, 0, 9, nullptr);
   EXPECT_EVENTS("w8 0=7", "r32 4", "r8 4", "w32 0=9", "w16 4=beef", "w8 4=1");
   EXPECT_THAT(copy, ElementsAre(0xBEEF, 0));

   // With such flags nothing is accessed, not even the index, and a read gives 0.
   for (u32 flags : {0x03u, 0x30u}) {
      EXPECT_EQ(bus->read(flags, nullptr, 4, 0, 7), 0u);
      bus->write(flags, nullptr, 4, 1, 0, 7, copy);
   }
   EXPECT_EVENTS();
}

TEST_F(Sequence, IndexedAccessesNeitherStopAtAnOlderErrorNorLoseIt)
{
   void* const space = bus->createAddressSpace(kBusWindowMemory, 1, 0, nullptr);
   gScript.badOffset = 0xFE;
   // One failure is left in the space's status and another in the bus's own, as each keeps its
   // own. The indexed accesses below must still make both their steps, and both failures must be
   // there afterwards.
   bus->read8(space, 0xFE, kMode);
   bus->read8(nullptr, 0xFE, kMode);

   u8 copy = 0;
   bus->write(kIndex8, space, 4, 1, 0, 7, &copy);
   bus->read(kIndex8, nullptr, 4, 0, 8);
   EXPECT_EVENTS("r8 fe", "r8 fe", "w8 0=7", "w8 4=1", "w8 0=8", "r8 4");
   EXPECT_EQ(copy, 1);
   EXPECT_EQ(bus->getAndClearStatus(space), kStatusHardwareFault);
   EXPECT_EQ(bus->getAndClearStatus(nullptr), kStatusHardwareFault);
}

TEST_F(Sequence, WaitsForAnAtomicOperationWhichMayItselfNest)
{
   tAtomicCall slow{[&] {
      bus->write(kWidth8, nullptr, 0, 1, 0, 0, nullptr);
      nSim::sleepFor(10ms);
      bus->write(kWidth8, nullptr, 0, 2, 0, 0, nullptr);
      return kWarningSyntax;
   }};
   i32 result = 0;
   nSim::tBackgroundTask other{[&] { bus->runAtomicOperation(slow, &result); }};
   // This gives the other task time to enter its operation. The sequence must then wait for it to
   // end, so its 3 comes after both the 1 and the 2, and the writes inside the operation must not
   // wait for their own caller.
   nSim::sleepFor(1ms);

   EXPECT_EQ(run({{kWrite, nullptr, 0, 3}}), 0);
   other.join();
   EXPECT_EVENTS("w8 0=1", "w8 0=2", "w8 0=3");
   EXPECT_EQ(result, kWarningSyntax);
}

TEST_F(Sequence, PlainFunctionRunsAtomicallyUnlessMissingOrTooLate)
{
   int runs = 0;
   auto const failing = [](void* context) -> i32 {
      return ++*static_cast<int*>(context) == 1 ? kStatusHardwareFault : kStatusNoMatch;
   };
   // The second round meets the first one's failure and must not call the function, which would
   // count to 2.
   for (int round = 0; round < 2; ++round) iBus_runAtomicOperation(bus, failing, &runs, &status);
   EXPECT_EQ(takeStatus(), kStatusHardwareFault);
   EXPECT_EQ(runs, 1);

   iBus_runAtomicOperation(bus, nullptr, &runs, &status);
   EXPECT_EQ(status, kStatusInvalidObject);
}

} // namespace
