// Transfers from start to end: completion, stop, pause, errors, and the loss of the device.
#include "bus/interrupt/tResolver.h"
#include "bus/manager/pibm.h"
#include "dma/tChipTest.h"
#include "support/simulatedTime.h"
#include "support/tCallFault.h"
#include "support/tSimulatedDevice.h"

#include <qvzor/core/tBusManager.h>
#include <qvzor/core/tSGLZANT.h>
#include <qvzor/sync.h>
#include <qvzor/thread.h>

namespace {

using namespace nRegister;
using namespace std::chrono_literals;
/// Runs `work`, and ends the program if it has not returned after an hour of simulated time, which a wait that polls
/// for what never comes soon reaches.
void withinAnHour(std::function<void()> const& work)
{
   // Static, as the timer may go off long after the call has returned, when a local of it would be
   // gone.
   static bool sEnded;
   sEnded = false;
   nSim::interruptAfter(1h, [] {
      if (sEnded) return;
      std::fputs("a wait for an observer has not ended after an hour\n", stderr);
      std::abort();
   });
   work();
   sEnded = true;
}

class Transfer : public tChipTest {
protected:
   /// Gives the device a bus object behind a wrapper, as a USB device has one, and reserves the channel on that.
   void wrap()
   {
      // boot() has already reserved channel 0 on the plain bus object, which therefore goes before
      // the wrapped one asks for the same channel.
      busDeleteBusObject(bus);
      tBusFlavorFactory const pci = sBusManager->_findBusFlavorFactory(kBusTypePCI, kBusVariantPure);
      // The factory of plain PCI bus objects is registered for the other variant too, and the
      // device is then told to use that variant, so newBusObject() below goes through the wrapper.
      sBusManager->registerBusFlavor(kBusTypePCI, kBusVariant1394, pci, nullptr);
      iDevice* const owner = deviceAt(kAddress);
      owner->set(kDevBusVariant, kBusVariant1394, nullptr);
      bus = owner->newBusObject(nullptr);
      channel = bus->reserveDMAResources(0, 0, nullptr);
      ASSERT_TRUE(channel);
   }
};

TEST_F(Transfer, FillsAppendedBuffersAndCanBeRestartedFromItsObserver)
{
   boot();
   tBuffer const& first = receiveInto(4096);
   tBuffer const& second = newBuffer(1000);
   ASSERT_EQ(set(kDMAAttrAppendedBuffer, second), 0);
   add(tSpecification::forCompletion(recorder));
   // 4096 and 1000 bytes hold 2548 samples of 2 bytes, so this sample is the last of the run and
   // is told next to the completion.
   add(tSpecification::forSample(recorder, 2548));
   // `runs` lives in the lambda, hence `mutable`. The first completion restarts the channel and
   // the second leaves it inactive, as the end of the test expects.
   recorder.onComplete = [&, caller = tThreadUtility::getCurrentThreadId(), runs = 0](iDMAChannel&) mutable {
      EXPECT_NE(tThreadUtility::getCurrentThreadId(), caller);
      EXPECT_EQ(get(kDMAAttrState), kDMAInactive);
      EXPECT_EQ(total(), 2548u);
      if (++runs == 1) {
         EXPECT_EQ(control(kDMAStart), 0);
      }
   };

   ASSERT_EQ(control(kDMAStart), 0);
   // The second pass needs no start of its own, and the stream simply goes on at byte 5096.
   for (u32 const position : {0, 5096}) {
      feed(5096, 1000);
      EXPECT_EQ(recorder.take(), (tEvents{"complete", "2548"}));
      EXPECT_TRUE(holdsStream(first.bytes(), 4096, position));
      EXPECT_TRUE(holdsStream(second.bytes(), 1000, position + 4096));
   }
   EXPECT_EQ(get(kDMAAttrState), kDMAInactive);
}

/// The chip has read the link of the last descriptor when it takes it up, so a buffer appended then waits for the next
/// run, and the total is that of the buffer that it went through.
TEST_F(Transfer, ABufferAppendedWhileTheChipIsInTheLastOneWaitsForTheNextRun)
{
   for (tDMAAttrVal const method : {kDMASnapshotDAR, kDMASnapshotMAR}) {
      SCOPED_TRACE(method);
      boot();
      set(kDMAAttrSnapshotMethod, method);
      tBuffer const& first = receiveInto(4096);
      tBuffer const& appended = newBuffer(1024);
      add(tSpecification::forCompletion(recorder));
      control(kDMAStart);
      feed(1000);
      set(kDMAAttrAppendedBuffer, appended);
      feed(3096);
      EXPECT_EQ(recorder.take(), tEvents{"complete"});
      // 4096 bytes are 2048 samples; the appended 1024 bytes would have made it 2560, which is
      // what the next run reports.
      EXPECT_EQ(total(), 2048u);
      EXPECT_TRUE(holdsStream(appended.bytes(), 0));

      control(kDMAStart);
      feed(5120);
      EXPECT_EQ(recorder.take(), tEvents{"complete"});
      EXPECT_EQ(total(), 2560u);
      EXPECT_TRUE(holdsStream(first.bytes(), 4096, 4096));
      EXPECT_TRUE(holdsStream(appended.bytes(), 1024, 8192));
   }
}

/// The ELC reports through a handler of its own, which may come after the completion and its restart.
TEST_F(Transfer, ARestartFromTheCompletionObserverLosesNoEventOfTheELC)
{
   for (std::uint32_t seed = 0; seed <= 40 && !HasFailure(); ++seed) {
      SCOPED_TRACE(seed);
      boot({.inf = {{"ELC", 1}}, .seed = seed});
      tBuffer const& buffer = receiveInto(4096);
      add(tSpecification::forEveryN(recorder, 512));
      add(tSpecification::forCompletion(recorder));
      u32 runs = 0;
      recorder.onComplete = [&](iDMAChannel&) {
         if (++runs == 1) {
            EXPECT_EQ(control(kDMAStart), 0);
         }
      };

      ASSERT_EQ(control(kDMAStart), 0);
      for (u32 const position : {0, 4096}) {
         feed(4096);
         nSim::sleepFor(2ms);
         EXPECT_TRUE(holdsStream(buffer.bytes(), 4096, position));
      }
      tEvents events = recorder.take();
      // Where a completion falls among the samples may differ from seed to seed, so completions
      // are counted and taken out, and only the order of the samples is compared.
      EXPECT_EQ(std::erase(events, "complete"), 2u);
      tEvents const run = samples(512, 512, 2048);
      // The sample numbers begin again with each run: 512, 1024, 1536 and 2048, twice over.
      tEvents expected = run;
      expected.insert(expected.end(), run.begin(), run.end());
      EXPECT_EQ(events, expected);
   }
}

TEST_F(Transfer, ItsObserverIsRefusedWhatWouldWaitForTheObserver)
{
   boot();
   receiveInto(64);
   add(tSpecification::forCompletion(recorder));
   recorder.onComplete = [&](iDMAChannel&) {
      // Each of these calls would have to wait for the observer that makes it, which could never
      // end, so each returns an error instead and leaves the channel as it is.
      EXPECT_EQ(add(tSpecification::forErrors(recorder)), kStatusTransferInProgress);
      EXPECT_EQ(remove(tSpecification::forCompletion(recorder)), kStatusTransferInProgress);
      EXPECT_EQ(control(kDMAReset), kStatusTransferInProgress);
      EXPECT_EQ(STATUS_OF(bus->relinquishDMAResources(channel, status)), kStatusTransferInProgress);
   };
   control(kDMAStart);
   EXPECT_LT(timeTakenBy([&] { feed(64); }), 1ms);
   EXPECT_EQ(recorder.take(), tEvents{"complete"});
}

TEST_F(Transfer, AnotherThreadWaitsForASlowObserver)
{
   boot();
   receiveInto(64);
   add(tSpecification::forCompletion(recorder));
   recorder.onComplete = [&](iDMAChannel&) {
      nSim::sleepFor(25ms);
      recorder.events.push_back("returned");
   };
   control(kDMAStart);
   feed(64);
   // The reset returns only after the observer has, which is why "returned" is already in the list
   // on the next line.
   EXPECT_EQ(control(kDMAReset), 0);
   EXPECT_EQ(recorder.take(), (tEvents{"complete", "returned"}));
}

/// The channel's reset would wait for the observer, so its bus object goes once the interrupt has been served. At a
/// pause, that reset makes the chip report a completion, which the observer's own thread would have to serve. With an
/// ELC, samples are told on a thread of their own.
TEST_F(Transfer, ItsObserverMayReleaseTheBusObjectWhichGoesOnceTheInterruptIsServed)
{
   struct tReleaser : iDMAPauseObserver, iDMASampleTransferredObserver {
      void observeDMAPause(iDMAChannel&, u64) override { release(); }
      void observeDMASampleTransferred(iDMAChannel&, u64) override { release(); }
      std::function<void()> release;
   } releaser;
   enum class tKind { kCompletion, kPause, kSamples };
   for (tKind const kind : {tKind::kCompletion, tKind::kPause, tKind::kSamples}) {
      for (bool const wrapped : {false, true}) {
         SCOPED_TRACE(testing::Message() << int(kind) << (wrapped ? ", wrapped" : ""));
         boot({.inf = kind == tKind::kSamples ? tInfValues{{"ELC", 1}} : tInfValues{}});
         if (wrapped) wrap();
         u32 const handle = deviceAt(kAddress)->get(kDevHandle);
         receiveInto(64);
         u32 releases = 0;
         releaser.release = [&] {
            // Samples 16 and 32 both fall within the 64 bytes, so a second call may come and must
            // not delete again.
            if (++releases != 1) return;
            busDeleteBusObject(bus);
            // The caller's pointer is cleared at once, while the object can still be found by its
            // handle until the interrupt has been served.
            EXPECT_EQ(bus, nullptr);
            EXPECT_NE(sBusManager->_findBusObject(handle), nullptr);
         };
         recorder.onComplete = [&](iDMAChannel&) { releaser.release(); };
         add(tSpecification::forErrors(recorder));
         if (kind == tKind::kCompletion) add(tSpecification::forCompletion(recorder));
         if (kind == tKind::kPause) {
            set(kDMAAttrPauseAtSample, 16);
            add(tSpecification::forPauses(releaser));
         }
         if (kind == tKind::kSamples) add(tSpecification::forEveryN(releaser, 16));
         control(kDMAStart);
         if (kind == tKind::kCompletion) board->channel(0).injectError(0x8403);
         withinAnHour([&] {
            EXPECT_LT(timeTakenBy([&] {
                         // A completion run is ended by the injected error and needs no bytes, and
                         // feed(0) does not settle, hence the settle() after it. The others get 8
                         // samples a step and reach sample 16 with the second.
                         feed(kind == tKind::kCompletion ? 0 : 64, 16);
                         nSim::settle();
                      }),
                      1ms);
         });

         // The observers that came after it were still told.
         EXPECT_GE(releases, 1u);
         tEvents const told{"complete", "error -50409", "error -50413", "error -50412"};
         EXPECT_EQ(recorder.take(), kind == tKind::kCompletion ? told : tEvents{});
         EXPECT_EQ(sBusManager->_findBusObject(handle), nullptr);
         EXPECT_FALSE(board->channel(0).running());
         EXPECT_THAT(nSim::taskNames(), testing::IsEmpty());

         // `bus` is null by now. That channel 0 can be reserved again shows that the old bus
         // object gave it up.
         bus = deviceAt(kAddress)->newBusObject(nullptr);
         EXPECT_NE(bus->reserveDMAResources(0, 0, nullptr), nullptr);
      }
   }
}

/// Deleting the device would reset the channel, which waits for the observer: the device stays, and so does the
/// pointer, as when a deletion would wait for a device observer.
TEST_F(Transfer, ItsObserverCannotDeleteTheDevice)
{
   for (bool const wrapped : {false, true}) {
      SCOPED_TRACE(wrapped ? "wrapped" : "alone");
      boot();
      if (wrapped) wrap();
      iDeviceTree& tree = *iDeviceTree::getDeviceTree();
      iDevice* owner = deviceAt(kAddress);
      receiveInto(64);
      add(tSpecification::forCompletion(recorder));
      recorder.onComplete = [&](iDMAChannel&) {
         EXPECT_EQ(STATUS_OF(tree.removeDeviceObject(owner, status)), 0);
         // deleteDeviceObject() clears the pointer it is given once it has deleted, so the copy
         // shows whether it did, and `owner` stays for the deletion after the observer.
         iDevice* doomed = owner;
         tree.deleteDeviceObject(doomed);
         EXPECT_EQ(doomed, owner);
      };
      control(kDMAStart);
      EXPECT_LT(timeTakenBy([&] { feed(64); }), 1ms);
      EXPECT_EQ(recorder.take(), tEvents{"complete"});
      EXPECT_EQ(STATUS_OF(channel->get(kDMAAttrState, status)), 0);

      // With no observer running the deletion goes through. The channel object outlives the device
      // and answers with an error, so the test can still call it.
      tree.deleteDeviceObject(owner);
      EXPECT_EQ(owner, nullptr);
      EXPECT_EQ(control(kDMAStart), kStatusDefunct);
   }
}

/// The observer sleeps until the other task is inside its reset of the channel, and then calls the module, which takes
/// the bus manager's lock: the other task must not hold that lock while it waits for the observer.
TEST_F(Transfer, AnotherThreadEndsTheChannelWhileItsObserverCallsTheModule)
{
   // Written anew after each boot; the calls below hold it by reference and so see the device of
   // the current run.
   u32 handle = 0;
   tResolver idle{[] { return 0u; }};
   std::pair<char const*, std::function<void()>> const calls[] = {
      {"open",
       [&] {
          iBus* again = busNewBusObject(handle, nullptr);
          // The device may already be gone when the observer gets here, depending on how far the
          // other task has come.
          if (!again) return;
          void* interrupt = again->reserveInterruptResources(0, 1, idle, idle, nullptr);
          again->relinquishInterruptResources(interrupt, nullptr);
          busDeleteBusObject(again);
       }},
      {"look up", [&] { iDeviceTree::getDeviceTree()->retrieveDeviceObject(handle, nullptr); }},
      {"search",
       [] {
          iDeviceTree::getDeviceTree()->findDeviceObjects(iDeviceTree::kFindDescendants, nullptr, nullptr, nullptr);
       }},
   };
   std::pair<char const*, std::function<void()>> const ends[] = {
      {"relinquish",
       [&] {
          EXPECT_EQ(STATUS_OF(bus->relinquishDMAResources(channel, status)), 0);
          EXPECT_EQ(channel, nullptr);
       }},
      {"release", [&] { busDeleteBusObject(bus); }},
      {"delete", [] { unplug(deviceAt(kAddress)); }},
      {"end the process that holds the bus object",
       [&] {
          // The exchange hands the bus object over and leaves `bus` null, so that the fixture does
          // not delete it a second time.
          sBusManager->_registerBusObject(kNoDeviceHandle, std::exchange(bus, nullptr), nullptr);
          EXPECT_EQ(busUnload(reinterpret_cast<void*>(kBusPhaseEveryProcess)), 0);
       }},
   };
   for (auto const& [ending, end] : ends) {
      for (auto const& [name, call] : calls) {
         // Eight runs are four seeds with both kinds of bus object: run 5, for one, is seed 2
         // behind a wrapper.
         for (std::uint32_t run = 0; run < 8 && !HasFailure(); ++run) {
            // Even runs have a bus object of their own, odd ones one behind a wrapper, as a USB device has.
            bool const wrapped = run % 2 != 0;
            SCOPED_TRACE(testing::Message()
                         << ending << ", " << name << (wrapped ? ", wrapped" : "") << ", seed " << run / 2);
            boot({.seed = run / 2});
            handle = deviceAt(kAddress)->get(kDevHandle);
            if (wrapped) wrap();
            receiveInto(64);
            add(tSpecification::forCompletion(recorder));
            recorder.onComplete = [&, call = call](iDMAChannel&) {
               nSim::sleepFor(20ms);
               call();
               recorder.events.push_back("returned");
            };
            control(kDMAStart);
            feed(64);

            // If the ending and the observer waited for each other, neither would return, and the
            // hour would end the program rather than let it hang.
            withinAnHour([&, end = end] {
               end();
               nSim::settle();
            });
            EXPECT_EQ(recorder.take(), (tEvents{"complete", "returned"}));
            EXPECT_FALSE(board->channel(0).running());
         }
      }
   }
}

TEST_F(Transfer, AResetIsNotUndoneByAnObserverThatRestarts)
{
   boot();
   receiveInto(64);
   add(tSpecification::forCompletion(recorder));
   recorder.onComplete = [&](iDMAChannel&) { EXPECT_EQ(control(kDMAStart), kStatusTransferInProgress); };
   control(kDMAStart);

   // The reset of a running channel makes the chip report a completion. The observer is told of it
   // while the reset is still under way, so its start is refused and the channel stays stopped.
   EXPECT_EQ(control(kDMAReset), 0);
   EXPECT_EQ(recorder.take(), tEvents{"complete"});
   EXPECT_FALSE(board->channel(0).running());
}

TEST_F(Transfer, AStopDrainsTheFIFOIntoTheRightBytes)
{
   struct tCase {
      u32 sampleBytes, fed, split, reads, readSize;
   };
   // With units of 4 bytes, 1030 and 1026 leave 2 bytes in the FIFO, fetched by one read of 2, and
   // 1031 leaves 3, fetched one by one. In the last case the observer at sample 1026 has the bytes
   // up to there moved, so of 1027 only 1 is left instead of 3.
   for (auto const& [sampleBytes, fed, split, reads, readSize] :
        {tCase{2, 1030, 0, 1, 2}, {6, 1026, 0, 1, 2}, {1, 1031, 0, 3, 1}, {1, 1027, 1026, 1, 1}}) {
      SCOPED_TRACE(fed);
      boot();
      set(kDMAAttrBytesPerTransfer, 4);
      set(kDMAAttrBytesPerSample, sampleBytes);
      tBuffer const& buffer = receiveInto(4096);
      add(tSpecification::forSample(recorder, split));
      control(kDMAStart);
      feed(fed);
      EXPECT_EQ(get(kDMAAttrBytesLeftInFIFO), reads * readSize);

      EXPECT_EQ(control(kDMAStop), 0);
      // Keeps the accesses to the FIFO's data alone, reads and writes alike, so a stray write
      // would spoil the count.
      std::erase_if(accesses, [](auto const& access) { return access.offset != kFIFOData; });
      EXPECT_THAT(accesses, testing::AllOf(testing::SizeIs(reads),
                                           testing::Each(testing::Field(&nSim::tAccess::size, readSize))));
      EXPECT_TRUE(holdsStream(buffer.bytes(), fed));
      EXPECT_EQ(total(), fed / sampleBytes);
   }
}

TEST_F(Transfer, ADrainGoesOnIntoTheNextBufferAndNeverPastTheLast)
{
   for (bool const hasNext : {true, false}) {
      boot();
      set(kDMAAttrBytesPerTransfer, 4);
      tBuffer const& buffer = receiveInto(16);
      tBuffer const& next = newBuffer(16);
      if (hasNext) set(kDMAAttrAppendedBuffer, next);
      control(kDMAStart);
      feed(11);

      // The model never holds more than its descriptor has room for, so the descriptor shrinks behind its back.
      static_cast<iSGL*>(get(kDMAAttrScatterGatherList))->begin()->setSize(9);
      // Of the 11 bytes 8 have moved and 3 are in the FIFO. The first descriptor now ends at 9, so
      // 1 byte goes there and 2 go to the next buffer, or nowhere when there is none.
      EXPECT_EQ(control(kDMAStop), 0);
      EXPECT_TRUE(holdsStream(buffer.bytes(), 9));
      EXPECT_TRUE(holdsStream(next.bytes(), hasNext ? 2 : 0, 9));
   }
}

TEST_F(Transfer, AStartKeepsItsDistanceFromAStopButNotFromACompletion)
{
   for (u32 const hasTimer : {1, 0}) {
      boot({.inf = {{"ZANTStopAbortTimer", hasTimer}}});
      sendFrom(64);
      control(kDMAStart);
      takeWrites();
      control(kDMAStop);
      EXPECT_EQ(takeWrites().front(), (nSim::tAccess{kCommand, 2, 8})) << "an outbound transfer is not flushed";
      // Compares a yes or no with 1 or 0: the start takes at least 1ms after the stop when the
      // setting is 1, and less when it is 0.
      EXPECT_EQ(timeTakenBy([&] { control(kDMAStart); }) >= 1ms, hasTimer);

      // The 64 bytes end the transfer by itself, so the next start follows a completion and has no
      // distance to keep.
      feed(64);
      EXPECT_LT(timeTakenBy([&] { control(kDMAStart); }), 500us);
   }
}

TEST_F(Transfer, PausesAtASampleAndResumes)
{
   boot();
   set(kDMAAttrPauseAtSample, 300);
   tBuffer const& buffer = receiveInto(4096);
   add(tSpecification::forPauses(recorder));
   add(tSpecification::forCompletion(recorder));

   // The first run is given up at its pause, which must not keep the second from reporting its own.
   for (u32 const position : {0, 600}) {
      control(kDMAStop);
      recorder.take();
      ASSERT_EQ(control(kDMAStart), 0);
      // Sample 300 ends at byte 600, and the register takes the address of the 2-byte unit that it
      // ends in, 598.
      EXPECT_EQ(peek(kPause), buffer.address() + 598);
      EXPECT_EQ(control(kDMAPause), kStatusNotPossible);

      // The second run is fed all 4096 bytes although it pauses at 600. The device keeps the rest,
      // which is why the two later starts need no feed.
      feed(position == 0 ? 600 : 4096);
      EXPECT_EQ(recorder.take(), tEvents{"pause 300"});
      EXPECT_EQ(get(kDMAAttrState), kDMAPaused);
      EXPECT_TRUE(holdsStream(buffer.bytes(), 600, position));
   }

   // A paused channel takes a new pause position ahead of it. Its total stays at 300 until it is
   // started again.
   EXPECT_EQ(set(kDMAAttrPauseAtSample, 1000), 0);
   EXPECT_EQ(total(), 300u);
   control(kDMAStart);
   nSim::settle();
   EXPECT_EQ(recorder.take(), tEvents{"pause 1000"});

   control(kDMAStart);
   nSim::settle();
   EXPECT_EQ(recorder.take(), tEvents{"complete"});
   EXPECT_TRUE(holdsStream(buffer.bytes(), 4096, 600));

   remove(tSpecification::forPauses(recorder));
   remove(tSpecification::forCompletion(recorder));
   EXPECT_EQ(get(kDMAAttrInterruptMask), 0x24u);
}

TEST_F(Transfer, APauseCanOnlyBeMovedAheadOfARunningChannel)
{
   boot();
   set(kDMAAttrBytesPerTransfer, 4);
   sendFrom(4096);
   set(kDMAAttrPauseAtSample, 2000);
   add(tSpecification::forPauses(recorder));
   control(kDMAStart);
   feed(400);

   // 400 bytes are 200 samples, so a pause at 200 is no longer ahead, while one at 300 is.
   EXPECT_EQ(set(kDMAAttrPauseAtSample, 200), kStatusBadOffset);
   EXPECT_EQ(set(kDMAAttrPauseAtSample, 300), 0);

   // The chip has fetched the sample while the device has not yet taken it.
   feed(197);
   // 597 bytes have been taken, 3 short of the 600 that end sample 300, but the chip works in
   // units of 4 and has fetched bytes 596 to 599 already.
   EXPECT_EQ(recorder.take(), tEvents{"pause 300"});
}

TEST_F(Transfer, ThePausePositionSuitsWidthAndAlignment)
{
   boot();
   tBuffer const& memory = newBuffer(64);
   struct tCase {
      u32 start, size, width, sampleBytes, sample, position;
   };
   // The expected position is where the unit with the sample's last byte begins. In the first case
   // sample 4 ends with byte 7, in the unit at 4. Unaligned starts and short tails move in smaller
   // units: 7 bytes end in a unit at 6, and a start at 1 gives units at 1 and 2. Sample 18 lies 2
   // samples past the end of 32 bytes and counts on from the start.
   for (auto const& pause : {tCase{0, 32, 4, 2, 4, 4},
                             {0, 32, 1, 4, 2, 7},
                             {3, 32, 4, 1, 1, 3},
                             {0, 7, 4, 1, 7, 6},
                             {1, 32, 4, 1, 3, 2},
                             {0, 32, 2, 2, 18, 2},
                             {0, 32, 4, 6, 1, 4},
                             {0, 32, 4, 3, 7, 20},
                             {0, 32, 2, 3, 1, 2}}) {
      u8* const start = memory.bytes().data() + pause.start;
      tDMABlockReference piece;
      piece.assignExternalPointer(pause.size, start, start);
      set(kDMAAttrBytesPerTransfer, pause.width);
      set(kDMAAttrBytesPerSample, pause.sampleBytes);
      set(kDMAAttrBufferDestination, piece);
      set(kDMAAttrPauseAtSample, pause.sample);
      control(kDMAProgram);
      EXPECT_EQ(peek(kPause) - memory.address(), pause.position) << pause.start << " " << pause.sample;
      piece.unassignExternalPointer();
   }
}

TEST_F(Transfer, PausesOnlyOnceASampleThatEndsInAnotherUnitHasMoved)
{
   constexpr u32 kSample = 333, kSampleBytes = 6;
   for (bool const isInbound : {true, false}) {
      SCOPED_TRACE(isInbound);
      boot();
      set(kDMAAttrBytesPerTransfer, 4);
      set(kDMAAttrBytesPerSample, kSampleBytes);
      tBuffer const& buffer = isInbound ? receiveInto(4096) : sendFrom(4096);
      set(kDMAAttrPauseAtSample, kSample);
      add(tSpecification::forPauses(recorder));
      add(tSpecification::forCompletion(recorder));

      control(kDMAStart);
      feed(4096, 37);
      EXPECT_EQ(recorder.take(), tEvents{"pause 333"});
      EXPECT_EQ(total(), kSample);
      // Sample 333 ends at byte 1998, in the middle of the unit from 1996 to 1999. The device may
      // have received more than that, so the comparison is cut to the sample.
      auto const moved = isInbound ? buffer.bytes().first(kSample * kSampleBytes) : received();
      EXPECT_TRUE(holdsStream(moved.first(kSample * kSampleBytes), kSample * kSampleBytes));

      control(kDMAStart);
      nSim::settle();
      EXPECT_EQ(recorder.take(), tEvents{"complete"});
      EXPECT_TRUE(holdsStream(isInbound ? buffer.bytes() : received(), 4096));
   }
}

/// Each run pauses at its sample in the list of three buffers that it goes through, whenever the pause was set.
TEST_F(Transfer, PausesAtItsSampleOfTheListOfEachRun)
{
   constexpr u32 kSample = 1300, kBufferBytes = 1024, kFedBeforeAppend = 500;
   enum tOrder { kBeforeTheBuffers, kBetweenThem, kAfterThem, kBeforeAppendedBuffersAlone, kBeforeAnAppendInMidRun };
   for (tOrder const order :
        {kBeforeTheBuffers, kBetweenThem, kAfterThem, kBeforeAppendedBuffersAlone, kBeforeAnAppendInMidRun}) {
      SCOPED_TRACE(order);
      boot();
      add(tSpecification::forPauses(recorder));
      set(kDMAAttrPauseAtSample, order == kBetweenThem || order == kAfterThem ? 0 : kSample);
      for (u32 run = 0; run < 2; ++run) {
         tBuffer const& first = newBuffer(kBufferBytes);
         tBuffer const& second = newBuffer(kBufferBytes);
         tBuffer const& third = newBuffer(kBufferBytes);
         if (order == kBeforeAppendedBuffersAlone) {
            // After the reset the observer, the pause and the direction are given again. No
            // destination is set in this order, which leaves the direction to be stated.
            control(kDMAReset);
            add(tSpecification::forPauses(recorder));
            set(kDMAAttrPauseAtSample, kSample);
            set(kDMAAttrDirection, kDMADeviceToMemory);
            set(kDMAAttrAppendedBuffer, first);
         } else {
            set(kDMAAttrBufferDestination, first);
         }
         // Set in the first run alone: the second run has new buffers and must still pause at the
         // same sample.
         if (order == kBetweenThem && run == 0) set(kDMAAttrPauseAtSample, kSample);
         set(kDMAAttrAppendedBuffer, second);
         if (order != kBeforeAnAppendInMidRun) set(kDMAAttrAppendedBuffer, third);
         if (order == kAfterThem && run == 0) set(kDMAAttrPauseAtSample, kSample);

         // Read before the start, as each run begins wherever the device's stream has got to.
         std::uint64_t const position = board->requestLine(0).produced;
         ASSERT_EQ(control(kDMAStart), 0);
         feed(kFedBeforeAppend);
         // After 500 bytes the chip is still in the first buffer, early enough for the third to
         // join this run.
         if (order == kBeforeAnAppendInMidRun) set(kDMAAttrAppendedBuffer, third);
         feed(2 * kSample - kFedBeforeAppend, 512);
         EXPECT_EQ(recorder.take(), tEvents{"pause 1300"}) << "run " << run;
         EXPECT_EQ(total(), kSample);
         // Sample 1300 ends at byte 2600, which is 552 bytes into the third buffer after two of
         // 1024.
         EXPECT_TRUE(holdsStream(third.bytes(), 2 * kSample - 2 * kBufferBytes, position + 2 * kBufferBytes));
         control(kDMAStop);
      }
   }
}

/// 4096 bytes of 6-byte samples leave the last 2 bytes of sample 683 to the next node, or to the ring's next lap.
TEST_F(Transfer, PausesAtASampleThatEndsInTheNextNode)
{
   constexpr u32 kSample = 683, kMoved = kSample * 6;
   for (bool const isRing : {false, true}) {
      SCOPED_TRACE(isRing);
      boot();
      set(kDMAAttrBytesPerSample, 6);
      set(kDMAAttrRingMode, isRing ? kDMATrue : kDMAFalse);
      tBuffer const& buffer = receiveInto(4096);
      tBuffer const& next = newBuffer(4096);
      if (!isRing) set(kDMAAttrAppendedBuffer, next);
      set(kDMAAttrPauseAtSample, kSample);
      add(tSpecification::forPauses(recorder));
      add(tSpecification::forCompletion(recorder));

      control(kDMAStart);
      // 683 samples are 4098 bytes, so the last unit is the first one of the next node; in a ring
      // that is the start of the same buffer.
      EXPECT_EQ(peek(kPause), isRing ? buffer.address() : next.address());
      feed(8192, 64);
      EXPECT_EQ(recorder.take(), tEvents{"pause 683"});
      EXPECT_EQ(get(kDMAAttrState), kDMAPaused);
      EXPECT_EQ(total(), kSample);
      if (isRing) {
         // The second lap has overwritten 2 bytes with the stream from 4096 on, and the other 4094
         // are still from the first lap.
         EXPECT_TRUE(holdsStream(buffer.bytes().first(2), 2, 4096));
         EXPECT_TRUE(holdsStream(buffer.bytes().subspan(2), 4094, 2));
      } else {
         EXPECT_TRUE(holdsStream(buffer.bytes(), 4096));
         EXPECT_TRUE(holdsStream(next.bytes(), kMoved - 4096, 4096));
      }
      control(kDMAStop);
   }
}

TEST_F(Transfer, ReportsErrorsAfterTheCompletion)
{
   boot();
   add(tSpecification::forErrors(recorder));
   add(tSpecification::forCompletion(recorder));
   auto const eventsFor = [&](u32 errorBits) {
      control(kDMAStart);
      board->channel(0).injectError(errorBits);
      nSim::settle();
      return recorder.take();
   };

   receiveInto(64);
   EXPECT_EQ(eventsFor(0x8403), (tEvents{"complete", errorEvent(kStatusDMAInputError),
                                         errorEvent(kStatusDMAMemoryError), errorEvent(kStatusDMADeviceError)}));
   sendFrom(64);
   EXPECT_EQ(eventsFor(0x8420),
             (tEvents{"complete", errorEvent(kStatusDMAOutputError), errorEvent(kStatusDMADeviceError)}));
   // The same bits as in the first case without 0x8000 bring no error event, only the completion.
   EXPECT_EQ(eventsFor(0x0403), tEvents{"complete"});
}

TEST_F(Transfer, AClientThatHoldsTheSecondaryLockKeepsObserversOut)
{
   boot();
   receiveInto(64);
   add(tSpecification::forCompletion(recorder));
   auto* const lock = static_cast<iSync*>(get(kDMAAttrSecondaryISRLock));
   bool wasInterrupted = false;
   recorder.onComplete = [&](iDMAChannel&) {
      // An interrupt is made due at once. If it has still not come after the call below, the lock
      // is keeping it out. It may arrive when the observer is done, so the flag belongs to the
      // test.
      nSim::interruptAfter({}, [&] { wasInterrupted = true; });
      get(kDMAAttrBytesLeftInFIFO);
      EXPECT_FALSE(wasInterrupted) << "observers run under the lock";
   };
   control(kDMAStart);
   {
      tScopedLock held{lock};
      // Goes to the board directly, as feed() would settle while the lock is held.
      board->feed(0, 64);
      get(kDMAAttrBytesLeftInFIFO);
      EXPECT_EQ(recorder.take(), tEvents{});
   }
   nSim::settle();
   EXPECT_EQ(recorder.take(), tEvents{"complete"});
}

TEST_F(Transfer, RunsAClientsListOrChain)
{
   boot();
   tBuffer const& buffer = newBuffer(64);
   tSGLZANTShort list{nullptr};
   tSGLIterator end = list.end();
   list.insertNodeBefore(end, buffer.bytes().data(), buffer.address(), 64, nullptr);

   EXPECT_EQ(set(kDMAAttrScatterGatherList, nullptr), kStatusInvalidObject);
   EXPECT_EQ(set(kDMAAttrScatterGatherList, static_cast<iSGL*>(&list)), 0);
   EXPECT_EQ(add(tSpecification::forEveryN(recorder, 8)), kStatusBadSize) << "the buffer's size is unknown";
   EXPECT_EQ(set(kDMAAttrPauseAtSample, 8), kStatusBadSize);
   set(kDMAAttrPauseAtSample, u64{});
   set(kDMAAttrDirection, kDMADeviceToMemory);
   set(kDMAAttrSnapshotMethod, kDMASnapshotMAR);
   set(kDMAAttrRingMode, kDMATrue);
   control(kDMAStart);
   // Twice the size of the buffer, so the ring's second lap leaves the stream from byte 64 on.
   feed(128, 64);
   EXPECT_TRUE(holdsStream(buffer.bytes(), 64, 64));

   // Lets the channel drop the client's list before it gets the bare address of its first
   // descriptor.
   control(kDMAReset);
   set(kDMAAttrLinkAddress, list.begin()->getNodePhysicalAddress());
   set(kDMAAttrDirection, kDMADeviceToMemory);
   EXPECT_EQ(add(tSpecification::forEveryN(recorder, 8)), 0);
   add(tSpecification::forCompletion(recorder));
   EXPECT_EQ(control(kDMAStart), 0);
   feed(64);
   EXPECT_TRUE(holdsStream(buffer.bytes(), 64, 128));
   EXPECT_EQ(recorder.take().at(0), "complete");
}

TEST_F(Transfer, StartsAtTheFirstNodeOfAListThatWasEditedSinceItsLastRun)
{
   for (tDMAAttrVal const mode : {kDMAShortDescriptors, kDMALongDescriptors}) {
      boot();
      set(kDMAAttrTransferMode, mode);
      tBuffer const& first = receiveInto(64);
      tBuffer const& second = newBuffer(64);
      set(kDMAAttrAppendedBuffer, second);
      add(tSpecification::forCompletion(recorder));
      control(kDMAStart);
      feed(128);
      EXPECT_EQ(recorder.take(), tEvents{"complete"});

      auto* const list = static_cast<iSGL*>(get(kDMAAttrScatterGatherList));
      tSGLIterator node = list->begin();
      list->removeNode(node, nullptr);
      // The buffer still holds the first run's bytes; with them wiped out, a single write by the
      // second run would show.
      std::ranges::fill(first.bytes(), tBuffer::kUntouched);
      EXPECT_EQ(control(kDMAStart), 0);
      // The list now begins with what was its second node, so a start that went back to the old
      // first address would fail here.
      EXPECT_EQ(peek(kLinkAddress), list->begin()->getNodePhysicalAddress());
      feed(64);
      EXPECT_EQ(recorder.take(), tEvents{"complete"});
      EXPECT_TRUE(holdsStream(first.bytes(), 0));
      EXPECT_TRUE(holdsStream(second.bytes(), 64, 128));
   }
}

TEST_F(Transfer, TheAddressOffsetIsAddedOncePerStart)
{
   boot();
   tBuffer const& buffer = newBuffer(256);

   // As behind a bridge that shifts addresses: the list holds the processor's, and the chip needs them 64 higher.
   constexpr u32 kOffset = 64;
   tSGLZANTShort list{nullptr};
   tSGLIterator end = list.end();
   for (u32 const start : {0, 128})
      list.insertNodeBefore(end, buffer.bytes().data() + start, buffer.address() + start - kOffset, 128, nullptr);
   // Lowers each node's own address, the end node's included, as the last link below takes its
   // address from there.
   for (tSGLIterator node : {list.begin(), list.begin().next(), end})
      node->setNodePhysicalAddress(node->getNodePhysicalAddress() - kOffset);
   // The nodes' addresses went down by 64, so each link is written again from its neighbour's new
   // address.
   for (tSGLIterator node : {list.begin(), list.begin().next()})
      node->setNextNodePhysicalAddress(node.next()->getNodePhysicalAddress());

   set(kDMAAttrScatterGatherList, static_cast<iSGL*>(&list));
   set(kDMAAttrBufferBytes, 256);
   set(kDMAAttrDirection, kDMADeviceToMemory);
   set(kDMAAttrSnapshotMethod, kDMASnapshotMAR);
   set(kDMAAttrPhysicalAddressOffset, kOffset);
   set(kDMAAttrPauseAtSample, 100);
   add(tSpecification::forPauses(recorder));
   // Each pass starts twice, once afresh and once from the pause. An offset added a second time
   // would put the chip 64 bytes too high, and the contents would no longer match.
   for (u32 const position : {0, 256}) {
      control(kDMAStart);
      feed(256);
      EXPECT_EQ(recorder.take(), tEvents{"pause 100"});
      control(kDMAStart);
      nSim::settle();
      EXPECT_TRUE(holdsStream(buffer.bytes(), 256, position));
      EXPECT_EQ(total(), 128u);
   }
}

TEST_F(Transfer, AFailedInterruptReservationIsSilentAndTriedAgain)
{
   boot();
   receiveInto(64);
   add(tSpecification::forCompletion(recorder));
   nSim::failCall(nSim::kInterruptConnect);
   EXPECT_EQ(control(kDMAProgram), 0);
   // One connection was refused, so the 0 above did not come from a call that never tried.
   EXPECT_EQ(nSim::stopFailing(), 1u);

   // The start tries the reservation again, since without the interrupt no completion would be
   // told.
   EXPECT_EQ(control(kDMAStart), 0);
   feed(64);
   EXPECT_EQ(recorder.take(), tEvents{"complete"});
}

TEST_F(Transfer, AStartWhoseObserversCannotHaveAThreadFailsAndLeavesNothing)
{
   boot();
   receiveInto(64);
   add(tSpecification::forCompletion(recorder));
   for (auto const call : {nSim::kTaskSpawn, nSim::kSemCreate}) {
      // Fails from the first call on, so that a second attempt within the start cannot hide the
      // failure.
      nSim::failCall(call, 1, nSim::tRepeat::kFromThenOn);
      EXPECT_EQ(control(kDMAStart), kStatusOSError);
      nSim::stopFailing();
      EXPECT_EQ(get(kDMAAttrState), kDMAInactive);
      nSim::settle();
      EXPECT_THAT(nSim::taskNames(), testing::IsEmpty());
   }

   EXPECT_EQ(control(kDMAStart), 0);
   feed(64);
   EXPECT_EQ(recorder.take(), tEvents{"complete"});
}

TEST_F(Transfer, CompletesAndIsGivenBackWhicheverSemaphoreCallFails)
{
   // Longer than the wait of the observers' thread for a wake-up that has been lost.
   constexpr auto kServed = 300ms;
   for (auto const call : {nSim::kSemTake, nSim::kSemGive}) {
      underCallFailures(call, [&](tCallFault& fault) {
         boot();
         receiveInto(64);
         add(tSpecification::forCompletion(recorder));
         ASSERT_EQ(control(kDMAStart), 0);

         fault.during([&] {
            for (int run = 1; run <= 2; ++run) {
               if (run > 1) {
                  EXPECT_EQ(control(kDMAStart), 0);
               }
               feed(64);
               nSim::sleepFor(kServed);
               EXPECT_EQ(recorder.take(), tEvents{"complete"}) << "run " << run;
            }
            bus->relinquishDMAResources(channel, nullptr);
         });
         // The channel is given back even when one of the calls within the relinquishing fails.
         EXPECT_EQ(channel, nullptr);
         nSim::settle();
         EXPECT_THAT(nSim::taskNames(), testing::IsEmpty());
      });
   }
}

TEST_F(Transfer, TheLossOfTheDeviceStopsARingAndLeavesAShell)
{
   boot();
   // Replaces the pace that waits for feed(), so the ring runs by itself while the test sleeps.
   board->requestLine(0).pace = {};
   receiveInto(4096);
   set(kDMAAttrRingMode, kDMATrue);
   tDMASampleTransferredCallback const callback{.everyN = 512};
   void* handle = nullptr;
   iDMAChannel_addSampleTransferredObserver(channel, &callback, &handle, nullptr);
   control(kDMAStart);
   nSim::sleepFor(5ms);
   // More than 4096 samples are over 8192 bytes, so the ring has gone round at least twice.
   EXPECT_GT(total(), 4096u);

   unplug(deviceAt(kAddress));
   EXPECT_FALSE(board->channel(0).running());
   EXPECT_EQ(control(kDMAStart), kStatusDefunct);
   EXPECT_EQ(STATUS_OF(iDMAChannel_removeSampleTransferredObserver(channel, &callback, &handle, status)),
             kStatusDefunct);
   EXPECT_EQ(handle, nullptr);
}

TEST_F(Transfer, ASimulatedDeviceHasAChannelThatMovesNothing)
{
   boot();
   iBus* simulated = tSimulatedDevice{.memory = {0x1000}, .dmaChannels = {0}}.insert()->newBusObject(nullptr);
   // The fixture's `channel` now belongs to the simulated device, so its helpers act on that,
   // while `bus` still holds the board's.
   channel = simulated->reserveDMAResources(nullptr);
   ASSERT_TRUE(channel);
   EXPECT_EQ(get(kDMAAttrChipFlavor), kDMAUnknownChip);
   receiveInto(64);

   EXPECT_GT(timeTakenBy([&] { EXPECT_EQ(control(kDMAStart), 0); }), 100ms);
   EXPECT_EQ(get(kDMAAttrState), kDMARunning);
   EXPECT_EQ(total(), 0u);
   EXPECT_EQ(control(kDMAReset), 0);
   EXPECT_EQ(add(tSpecification::forErrors(recorder)), 0);
   // The fixture deletes `bus` alone, so this one has to go here.
   busDeleteBusObject(simulated);
}

} // namespace
