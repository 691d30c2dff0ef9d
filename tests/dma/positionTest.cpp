// Sample events and totals, once through a buffer and round a ring.
#include "dma/tChipTest.h"
#include "support/simulatedTime.h"

namespace {

using namespace std::chrono_literals;
using Position = tChipTest;

// Marks a node in the list that carries no data: its size field holds this value where a piece of
// the buffer would hold its length.
constexpr u32 kSelfConfig = tDescriptor::kSelfConfig;
constexpr u32 kProgramOfLine0 = 0x200;

TEST_F(Position, ARingReportsEachSampleOnceByEveryMeans)
{
   // Four sets of inf values, two chips, two descriptor modes and two snapshot methods make 32
   // runs, and the expected events, total and bytes are the same for all of them.
   for (tInfValues const& inf : {tInfValues{}, {{"ELC", 1}}, {{"DAR", 1}}, {{"ELC", 1}, {"ELCCaching", 1}, {"DAR", 1}}})
      for (std::uint32_t const chip : {nSim::kNewerChipB, nSim::kOlderChip})
         for (tDMAAttrVal const mode : {kDMAShortDescriptors, kDMALongDescriptors})
            for (tDMAAttrVal const method : {kDMASnapshotDAR, kDMASnapshotMAR}) {
               SCOPED_TRACE(testing::PrintToString(std::tuple{inf, chip, mode, method}));
               boot({.chip = chip, .inf = inf});
               set(kDMAAttrTransferMode, mode);
               set(kDMAAttrSnapshotMethod, method);
               set(kDMAAttrRingMode, kDMATrue);
               tBuffer const& buffer = receiveInto(4096);
               auto const observer = tSpecification::forEveryN(recorder, 512);
               ASSERT_EQ(add(observer), 0);

               ASSERT_EQ(control(kDMAStart), 0);
               // Three laps of 2048 samples arrive in pieces of 768 bytes, or 384 samples. The
               // pieces do not line up with the events: sample 512 falls inside the second piece,
               // which ends at sample 768.
               feed(3 * 4096, 768);
               EXPECT_EQ(recorder.take(), samples(512, 512, 6144));
               EXPECT_EQ(total(), 6144u);
               // The ring has overwritten its first two laps, so the buffer holds the stream from
               // byte 8192 on.
               EXPECT_TRUE(holdsStream(buffer.bytes(), 4096, 2 * 4096));

               control(kDMAStop);
               // The channel was stopped in the middle of a ring, which has no last interrupt to
               // wait for, so the removal must return at once.
               EXPECT_LT(timeTakenBy([&] { EXPECT_EQ(remove(observer), 0); }), 1ms);
            }
}

TEST_F(Position, OneLateInterruptCoversSeveralEventsAndALap)
{
   // The three feeds end at samples 1550, 2650 and 4750. The last one is longer than the ring: it
   // starts 1204 bytes into a lap and ends 1308 bytes into a later one, so the position alone
   // would look like a step of 104 bytes. The missing lap has to be counted, and samples 3072,
   // 3584, 4096 and 4608 reported together.
   for (tDMAAttrVal const method : {kDMASnapshotDAR, kDMASnapshotMAR}) {
      boot();
      set(kDMAAttrSnapshotMethod, method);
      set(kDMAAttrRingMode, kDMATrue);
      receiveInto(4096);
      add(tSpecification::forEveryN(recorder, 512));
      control(kDMAStart);

      for (u32 const bytes : {3100, 2200, 4200}) feed(bytes);
      EXPECT_EQ(recorder.take(), samples(512, 512, 4608));
      EXPECT_EQ(total(), 4750u);
   }
}

/// A lap of 4096 and 1024 bytes has an event at every 512th sample, the last at its end, however far the ring has gone
/// when the second buffer is appended.
TEST_F(Position, ARingCountsEachLapOfABufferAppendedWhileItRuns)
{
   // A full lap is 5120 bytes or 2560 samples, which is five events. The step of 500 bytes divides
   // neither buffer, so the ends of laps fall inside steps.
   constexpr u32 kFirstBytes = 4096, kLap = kFirstBytes + 1024, kStep = 500;
   // The append comes before the start, in the first lap, in the second lap, and 100 bytes before
   // the end of the second lap.
   for (u32 const fedBeforeAppend : {u32{0}, u32{1000}, kFirstBytes + 1000, 2 * kFirstBytes - 100})
      for (tDMAAttrVal const method : {kDMASnapshotDAR, kDMASnapshotMAR})
         for (u32 const elc : {1, 0}) {
            SCOPED_TRACE(testing::PrintToString(std::tuple{fedBeforeAppend, method, elc}));
            boot({.inf = {{"ELC", elc}}});
            set(kDMAAttrSnapshotMethod, method);
            set(kDMAAttrRingMode, kDMATrue);
            receiveInto(kFirstBytes);
            tBuffer const& appended = newBuffer(kLap - kFirstBytes);
            // With nothing fed before it, the second buffer joins the list before the start and
            // the first lap is already the long one.
            if (fedBeforeAppend == 0) set(kDMAAttrAppendedBuffer, appended);
            add(tSpecification::forEveryN(recorder, 512));
            control(kDMAStart);
            feed(fedBeforeAppend, kStep);
            if (fedBeforeAppend != 0) set(kDMAAttrAppendedBuffer, appended);

            // Runs for three long laps after the append. A first failure ends the loop, since a
            // wrong count would fail again at each later step.
            for (u32 fed = fedBeforeAppend + kStep; fed <= fedBeforeAppend + 3 * kLap && !HasFailure(); fed += kStep) {
               feed(kStep);
               EXPECT_EQ(total(), fed / 2) << "fed " << fed;
               // Compares the whole history instead of taking the events, so a sample reported
               // twice or out of order shows up at the step where it happens.
               EXPECT_EQ(recorder.events, samples(512, 512, fed / 2)) << "fed " << fed;
            }
         }
}

TEST_F(Position, TheTotalGoesOnPastTheWrapOfTheDAR)
{
   boot({.inf = {{"DAR", 1}}});
   set(kDMAAttrRingMode, kDMATrue);
   receiveInto(4096);
   control(kDMAStart);
   // Puts the count 8192 bytes before the wrap. The value is a multiple of 4096, so it agrees with
   // a ring that stands at the start of its buffer.
   board->channel(0).presetDeviceAddress(0xFFFFE000);
   nSim::settle();

   feed(3 * 4096, 4096);
   // Of the 12288 bytes, 8192 reach the wrap and 4096 go past it. That makes 2^32 + 4096 bytes, or
   // 0x80000000 + 2048 samples; a total without the wrap would be 2048.
   EXPECT_EQ(total(), 0x80000000 + 2048);
}

// The MAR does the counting here while the board also has a DAR. Setting the top bit of the DAR
// must not be taken for the end of a lap: the total stays at the 100 bytes fed, not at those plus
// 2048 samples.
TEST_F(Position, TheInterruptOfTheDARCountsNoLapOfTheMAR)
{
   boot({.inf = {{"DAR", 1}}});
   set(kDMAAttrSnapshotMethod, kDMASnapshotMAR);
   set(kDMAAttrRingMode, kDMATrue);
   receiveInto(4096);
   control(kDMAStart);
   feed(100);
   board->channel(0).presetDeviceAddress(0x80000000);
   nSim::settle();
   EXPECT_EQ(total(), 50u);
}

/// A board with a DAR reports no other event by default, so the laps that the MAR counts need an event of their own.
TEST_F(Position, ARingThatTheMARCountsOnABoardWithADARCountsEachLap)
{
   for (tInfValues const& inf : {tInfValues{{"DAR", 1}}, {{"DAR", 1}, {"ELC", 1}}}) {
      SCOPED_TRACE(testing::PrintToString(inf));
      boot({.inf = inf});
      set(kDMAAttrSnapshotMethod, kDMASnapshotMAR);
      set(kDMAAttrRingMode, kDMATrue);
      receiveInto(4096);
      control(kDMAStart);
      // The laps end at bytes 4096 and 8192, inside the fifth and the ninth step, so no read of
      // the total coincides with the end of a lap.
      for (u32 fed = 1000; fed <= 3 * 4096; fed += 1000) {
         feed(1000);
         EXPECT_EQ(total(), fed / 2) << "fed " << fed;
      }
   }
}

// The ring wraps while the total is being read, so the reader may see the new lap before the
// interrupt that announces it. The lap must be counted by one of the two, not by both.
TEST_F(Position, AReaderThatALapOvertakesDoesNotCountItTwice)
{
   boot();
   set(kDMAAttrSnapshotMethod, kDMASnapshotMAR);
   set(kDMAAttrRingMode, kDMATrue);
   receiveInto(4096);
   control(kDMAStart);
   feed(4000);

   // The first register access of the reader feeds 196 bytes, which takes the ring from byte 4000
   // to byte 4196, 100 bytes into the next lap. The flag is set before the feed, so accesses that
   // the feed causes do not feed again.
   board->channel(0).onAccess = [&, fed = false](nSim::tAccess const&) mutable {
      if (!std::exchange(fed, true)) board->feed(0, 196);
   };
   // Its result is not checked, because the position moves during the call.
   total();
   nSim::settle();
   // 4196 bytes are 2098 samples. A lap counted twice would give 4146.
   EXPECT_EQ(total(), 2098u);
}

// This chip's registers are accessed in halves, so the DAR can carry from the low half into the
// high one between two reads.
TEST_F(Position, TheOlderChipsDARSurvivesACarryBetweenItsHalves)
{
   boot({.chip = nSim::kOlderChip});
   sendFrom(0x30000);
   set(kDMAAttrInterruptMask, 0);
   control(kDMAStart);
   feed(0x1FFFE);

   // Feeds 8 bytes at the access to the low half, which moves the DAR from 0x1FFFE to 0x20006.
   board->channel(0).onAccess = [&, fed = false](nSim::tAccess const& access) mutable {
      if (access.offset == nRegister::kDAR + 2 && !std::exchange(fed, true)) board->feed(0, 8);
   };
   // Mixed halves would be far off: the old high half with the new low one gives 0x10006 bytes, or
   // 0x8003 samples. The expected 0x10000 samples are the new high half with a low half of zero,
   // which lies between the true counts before and after the feed.
   EXPECT_EQ(total(), 0x10000u);
}

// Sample 4396 is position 300 of the third lap. The ring must run past that position in the first
// two laps, and again in the fourth after it has been resumed.
TEST_F(Position, ARingPausesOnlyInTheLapOfItsSample)
{
   boot();
   set(kDMAAttrRingMode, kDMATrue);
   receiveInto(4096);
   set(kDMAAttrPauseAtSample, 2 * 2048 + 300);
   add(tSpecification::forPauses(recorder));
   control(kDMAStart);

   feed(4 * 4096);
   EXPECT_EQ(recorder.take(), tEvents{"pause 4396"});
   EXPECT_EQ(total(), 4396u);

   control(kDMAStart);
   nSim::settle();
   EXPECT_EQ(recorder.take(), tEvents{});
   EXPECT_EQ(total(), 4 * 2048u);
}

// The pause lies 7 samples, or 14 bytes, into the third lap. The second feed runs from byte 8092
// across the end of the lap at 8192 to the pause at 8206, so both are due together and the lap
// must be counted before the pause is placed.
TEST_F(Position, ARingPausesJustAfterALapWhoseEndIsReportedWithThePause)
{
   constexpr u32 kSample = 2 * 2048 + 7;
   for (tInfValues const& inf : {tInfValues{}, {{"ELC", 1}}})
      for (tDMAAttrVal const method : {kDMASnapshotDAR, kDMASnapshotMAR}) {
         SCOPED_TRACE(testing::PrintToString(std::tuple{inf, method}));
         boot({.inf = inf});
         set(kDMAAttrSnapshotMethod, method);
         set(kDMAAttrRingMode, kDMATrue);
         tBuffer const& buffer = receiveInto(4096);
         set(kDMAAttrPauseAtSample, kSample);
         add(tSpecification::forPauses(recorder));
         control(kDMAStart);

         feed(2 * 4096 - 100);
         feed(200);
         EXPECT_EQ(recorder.take(), tEvents{"pause 4103"});
         EXPECT_EQ(total(), kSample);
         EXPECT_TRUE(holdsStream(buffer.bytes().first(14), 14, 2 * 4096));
      }
}

// With transfers of 4 bytes, the last 2 of the 10 bytes fill no transfer, and the stop has to
// bring them to memory.
TEST_F(Position, ARingIsDrainedInALaterLapAndOpenedAgain)
{
   boot();
   set(kDMAAttrBytesPerTransfer, 4);
   set(kDMAAttrRingMode, kDMATrue);
   tBuffer const& buffer = receiveInto(64);
   add(tSpecification::forCompletion(recorder));
   control(kDMAStart);
   feed(128, 64);
   // Wipes what the first two laps left, so that bytes found afterwards must come from the third.
   std::ranges::fill(buffer.bytes(), tBuffer::kUntouched);
   feed(10);
   EXPECT_EQ(control(kDMAStop), 0);
   EXPECT_TRUE(holdsStream(buffer.bytes(), 10, 128));

   control(kDMAProgram);
   set(kDMAAttrRingMode, kDMAFalse);
   control(kDMAStart);
   recorder.take();
   // Offers twice the size of the buffer. The opened ring takes 64 bytes, completes, and counts
   // its 32 samples from zero.
   feed(128);
   EXPECT_EQ(recorder.take(), tEvents{"complete"});
   EXPECT_EQ(total(), 32u);
}

// Checks where the list is cut so that an event coincides with the end of a piece. The buffer has
// 16 samples, and positions beyond it are taken round: sample 21 cuts at sample 5, or byte 10,
// while sample 32 falls on the end and needs no cut.
TEST_F(Position, EventsEndDescriptors)
{
   boot();
   struct tCase {
      tSpecification observer;
      std::vector<u32> sizes;
   };
   for (auto const& [observer, sizes] : {
           // The first cut is at N plus the phase. Here that is sample 5, then 9 and 13, giving
           // 10, 8, 8 and the remaining 6 bytes. With N at 0x80000000 and phase 3 it is sample 3
           // of the buffer, or 6 bytes.
           tCase{tSpecification::forEveryN(recorder, 4, 1), {10, 8, 8, 6}},
           {tSpecification::forEveryN(recorder, 0x80000000, 3), {6, 26}},
           {tSpecification::forSample(recorder, 21), {10, 22}},
           {tSpecification::forSample(recorder, 32), {32}},
        }) {
      // The sizes expected below leave no room for cuts from the observer of the case before.
      receiveInto(32);
      ASSERT_EQ(add(observer), 0);
      control(kDMAProgram);
      std::vector<u32> programmed;
      for (tDescriptor const piece : programmedChain()) programmed.push_back(piece.size);
      EXPECT_EQ(programmed, sizes);
   }
}

/// N samples and the phase lie past the end of the buffer, so the first event falls at sample 852 and there is no
/// other: sample 1400 is reported by the end of the transfer, whether it stops or is stopped.
TEST_F(Position, TheEndReportsTheSamplesAfterTheLastEvent)
{
   for (tInfValues const& inf : {tInfValues{}, {{"ELC", 1}}})
      for (bool const isStopped : {false, true}) {
         SCOPED_TRACE(testing::PrintToString(std::tuple{inf, isStopped}));
         boot({.inf = inf});
         receiveInto(4096);
         add(tSpecification::forEveryN(recorder, 1500, 1400));
         add(tSpecification::forCompletion(recorder));
         control(kDMAStart);
         // Passes the interrupt at sample 852 and stops at 900. No sample is due there, so nothing
         // may be reported.
         feed(1800);
         EXPECT_EQ(recorder.take(), tEvents{});
         // The stopped run ends at 2802 bytes, or sample 1401, just after the sample that is due.
         feed(isStopped ? 1002 : 4096 - 1800);
         if (isStopped) control(kDMAStop);
         nSim::settle();
         EXPECT_EQ(recorder.take(), (tEvents{"complete", "1400"}));
      }
}

TEST_F(Position, ObserversHearOfSamplesByTheirPhase)
{
   boot();
   receiveInto(64);
   // One observer asks both for samples 3, 13, 23 and for the single sample 13, so it hears of 13
   // twice. The first interrupt comes at N plus the phase, also 13, which is why sample 3 is
   // reported only after the single sample. Sample 33 would lie past the 32 of the buffer.
   tSpecification both = tSpecification::forEveryN(recorder, 10, 3);
   both.sample = 13;
   add(both);
   control(kDMAStart);
   feed(64, 2);
   EXPECT_EQ(recorder.take(), (tEvents{"13", "3", "13", "23"}));
}

// An observer is refused without a buffer and without a sample size. When an equal one is already
// in place, the refusal must neither remove nor double it: each sample is reported once at the
// end.
TEST_F(Position, ARefusedObserverLeavesAnEqualOneInPlace)
{
   boot();
   auto const observer = tSpecification::forEveryN(recorder, 16);
   EXPECT_EQ(add(observer), kStatusNotPossible);

   receiveInto(64);
   EXPECT_EQ(add(observer), 0);
   set(kDMAAttrBytesPerSample, 0);
   EXPECT_EQ(add(observer), kStatusBadSize);
   EXPECT_EQ(STATUS_OF(channel->get(kDMAAttrTotalSamples, status)), kStatusBadSize);
   statusOf([&](i32* status) { channel->addObserver(observer, status); }, kStatusTimeout);

   set(kDMAAttrBytesPerSample, 2);
   control(kDMAStart);
   feed(64);
   EXPECT_EQ(recorder.take(), (tEvents{"16", "32"}));
}

TEST_F(Position, AnELCMarksEachEventWithOneSelfConfigurationNode)
{
   boot({.inf = {{"ELC", 1}}});
   tBuffer const& buffer = receiveInto(4096);
   add(tSpecification::forEveryN(recorder, 512));
   add(tSpecification::forErrors(recorder));
   tRecorder other;
   // Sample 1024 is also an event of the first observer, and the two share one mark.
   add(tSpecification::forSample(other, 1024));
   control(kDMAStart);

   // Each 512 samples are a piece of 1024 bytes followed by a mark, including the last piece.
   tChain expected;
   for (u32 start = 0; start < 4096; start += 1024)
      expected.insert(expected.end(), {{1024, buffer.address() + start}, {kSelfConfig, kProgramOfLine0}});
   EXPECT_EQ(programmedChain(), expected);

   board->injectEventOverrun(0);
   nSim::settle();
   EXPECT_EQ(recorder.take(), tEvents{errorEvent(kStatusELCOverrun)});

   feed(4096, 1024);
   EXPECT_EQ(recorder.take(), samples(512, 512, 2048));
   EXPECT_EQ(other.take(), tEvents{"1024"});
}

TEST_F(Position, ARingEndsInAMarkThatNamesTheCachedELCBlock)
{
   boot({.inf = {{"ELC", 1}, {"ELCCaching", 1}}});
   set(kDMAAttrRingMode, kDMATrue);
   receiveInto(64);
   control(kDMAProgram);
   set(kDMAAttrSpare, kDMATrue);
   // The list is built a second time after a change of setting and must still have one piece and
   // one mark.
   control(kDMAProgram);

   tChain const chain = programmedChain();
   ASSERT_EQ(chain.size(), 2u);
   EXPECT_EQ(chain[1].size, kSelfConfig);
   ASSERT_EQ(chain[1].address & 3, 2u);
   // The low two bits of the mark's address hold 2, so the block itself starts 2 bytes lower.
   // Addresses on the simulated bus can be read here as pointers.
   EXPECT_EQ(*reinterpret_cast<u32*>(uptr{chain[1].address} - 2), 1u) << "the first word of line 0's block";

   set(kDMAAttrCacheSelfConfig, kDMAFalse);
   receiveInto(64);
   control(kDMAProgram);
   EXPECT_EQ(programmedChain().at(1), (tDescriptor{kSelfConfig, kProgramOfLine0}));
}

/// The firmware places line 0's ELC block where it cannot end.
class UnreadableELC : public tChipTest {
protected:
   // The value written is the size of the ROM, an offset just past its last byte.
   void buildMachine() override { board->rom.putHalves(nSim::tFirmwareRom::kTail - 0x10, {nSim::tFirmwareRom::kSize}); }
};

// Although the inf file asks for the ELC, this line falls back to link interrupts: the list has
// the same cuts but no marks between them.
TEST_F(UnreadableELC, LeavesItsLineToCountByLinks)
{
   boot({.inf = {{"ELC", 1}}});
   EXPECT_EQ(get(kDMAAttrInterruptMask), nDMAInterrupt::kTransferComplete | nDMAInterrupt::kLink);
   tBuffer const& buffer = receiveInto(4096);
   add(tSpecification::forEveryN(recorder, 512));
   add(tSpecification::forCompletion(recorder));
   ASSERT_EQ(control(kDMAStart), 0);

   tChain expected;
   for (u32 start = 0; start < 4096; start += 1024) expected.push_back({1024, buffer.address() + start});
   EXPECT_EQ(programmedChain(), expected);

   feed(4096, 1024);
   // Links report the first three events. Sample 2048 coincides with the end of the transfer and
   // is reported after the completion.
   tEvents heard = samples(512, 512, 1536);
   heard.insert(heard.end(), {"complete", "2048"});
   EXPECT_EQ(recorder.take(), heard);
   EXPECT_TRUE(holdsStream(buffer.bytes(), 4096));

   // Another line's block is whole.
   channel = bus->reserveDMAResources(1, 1, nullptr);
   ASSERT_TRUE(channel);
   EXPECT_EQ(get(kDMAAttrInterruptMask), nDMAInterrupt::kTransferComplete | nDMAInterrupt::kELC);
}

/// The firmware describes the ELC registers as `registerBytes` wide.
class NarrowELC : public tChipTest {
protected:
   void buildMachine() override
   {
      // The low byte holds the width of the registers and the next byte the first event bit. The
      // same half is written twice in a row.
      std::uint32_t const format = nSim::tDmaBoard::kFirstEventBit << 8 | registerBytes;
      board->rom.putHalves(nSim::tFirmwareRom::kTail - 0x10 + 12, {format, format});
      board->channel(5).usesUpperRequestLines = true;
   }

   // Has to be set before `boot`, since the machine is built from it.
   std::uint32_t registerBytes = 0;
};

TEST_F(NarrowELC, ServesTheLinesOfBothBanks)
{
   for (u32 const number : {1, 5}) {
      registerBytes = number < 4 ? 1 : 2;
      boot({.channels = 8, .inf = {{"ELC", 1}}});
      channel = bus->reserveDMAResources(number, number, nullptr);
      ASSERT_TRUE(channel);
      tBuffer const& buffer = receiveInto(1024);
      add(tSpecification::forEveryN(recorder, 128));
      control(kDMAStart);
      // Nothing is fed by hand: the line produces its data itself while time passes, and must
      // produce exactly the 1024 bytes of the buffer.
      nSim::sleepFor(1ms);

      EXPECT_EQ(recorder.take(), samples(128, 128, 512));
      EXPECT_EQ(board->requestLine(number).produced, 1024u);
      EXPECT_TRUE(holdsStream(buffer.bytes(), 1024));
   }
}

} // namespace
