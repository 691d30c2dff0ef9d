// What a driver may do to a channel that is running or paused, and what the transfer then keeps.
#include "dma/tChipTest.h"

namespace {

using namespace nRegister;

class MovingChannel : public tChipTest {
protected:
   static constexpr u32 kBufferBytes = 4096;
   static constexpr u32 kPauseSample = 300, kBytesBeforePause = 2 * kPauseSample;

   /// A transfer into a buffer of its own that has come as far as its pause, and is running or stands paused there.
   /// Inactive, it has not been started.
   tBuffer const& beginTransfer(tDMAAttrVal state)
   {
      boot();
      if (state == kDMAPaused) set(kDMAAttrPauseAtSample, kPauseSample);
      tBuffer const& buffer = receiveInto(kBufferBytes);
      add(tSpecification::forPauses(recorder));
      add(tSpecification::forCompletion(recorder));
      if (state != kDMAInactive) {
         EXPECT_EQ(control(kDMAStart), 0);
         feed(kBytesBeforePause);
         fed = kBytesBeforePause;
      }
      EXPECT_EQ(get(kDMAAttrState), state);
      recorder.take();
      return buffer;
   }

   /// Starts or resumes the transfer unless it runs, and feeds it to its end.
   void expectTransferCompletes(tBuffer const& buffer)
   {
      if (get(kDMAAttrState) != kDMARunning) {
         EXPECT_EQ(control(kDMAStart), 0);
      }
      feed(kBufferBytes - fed);
      EXPECT_EQ(recorder.take(), tEvents{"complete"});
      EXPECT_TRUE(holdsStream(buffer.bytes(), kBufferBytes));
      EXPECT_EQ(total(), kBufferBytes / 2);
   }

   u32 fed = 0;
};

/// The chip walks the list it was started with to its end. The list may grow where the chip has yet to come, and be
/// replaced once the channel has stopped.
TEST_F(MovingChannel, KeepsItsListButTakesAnAppendedBufferAndOneForTheNextRun)
{
   constexpr u32 kAppendedBytes = 1000, kChainBytes = kBufferBytes + 2 * kAppendedBytes;
   for (tDMAAttrVal const state : {kDMARunning, kDMAPaused}) {
      SCOPED_TRACE(state);
      boot();
      tBuffer const& buffer = receiveInto(kBufferBytes);
      tBuffer const& appended = newBuffer(kAppendedBytes);
      tBuffer const& next = newBuffer(kBufferBytes);
      set(kDMAAttrAppendedBuffer, appended);
      if (state == kDMAPaused) set(kDMAAttrPauseAtSample, kPauseSample);
      add(tSpecification::forPauses(recorder));
      add(tSpecification::forCompletion(recorder));
      control(kDMAStart);
      feed(kBytesBeforePause);
      ASSERT_EQ(get(kDMAAttrState), state);
      recorder.take();
      auto* const list = get(kDMAAttrScatterGatherList);

      EXPECT_EQ(set(kDMAAttrBufferDestination, next), kStatusTransferInProgress);
      EXPECT_EQ(set(kDMAAttrBufferSource, next), kStatusTransferInProgress);
      EXPECT_EQ(set(kDMAAttrTransferMode, kDMALongDescriptors), kStatusTransferInProgress);
      EXPECT_EQ(set(kDMAAttrScatterGatherList, list), kStatusTransferInProgress);
      EXPECT_EQ(set(kDMAAttrDirection, kDMAMemoryToDevice), kStatusTransferInProgress);
      EXPECT_EQ(set(kDMAAttrHardwareDestination, 0x1000), kStatusTransferInProgress);
      EXPECT_TRUE(get(kDMAAttrBufferDestination) == buffer);
      EXPECT_TRUE(get(kDMAAttrBufferSource) == tDMABlockReference{});
      EXPECT_EQ(get(kDMAAttrDirection), kDMADeviceToMemory);
      EXPECT_EQ(get(kDMAAttrTransferMode), kDMAShortDescriptors);
      EXPECT_EQ(get(kDMAAttrSnapshotMethod), kDMASnapshotDAR);

      tBuffer const& last = newBuffer(kAppendedBytes);
      EXPECT_EQ(set(kDMAAttrAppendedBuffer, last), 0);
      EXPECT_EQ(get(kDMAAttrBufferBytes), kChainBytes);
      recorder.onComplete = [&, runs = 0](iDMAChannel&) mutable {
         if (++runs > 1) return;
         EXPECT_EQ(set(kDMAAttrBufferDestination, next), 0);
         set(kDMAAttrPauseAtSample, 0);
         EXPECT_EQ(control(kDMAStart), 0);
      };

      if (state == kDMAPaused) {
         EXPECT_EQ(control(kDMAStart), 0);
      }
      feed(kChainBytes - kBytesBeforePause);
      EXPECT_EQ(recorder.take(), tEvents{"complete"});
      EXPECT_TRUE(holdsStream(buffer.bytes(), kBufferBytes));
      EXPECT_TRUE(holdsStream(appended.bytes(), kAppendedBytes, kBufferBytes));
      EXPECT_TRUE(holdsStream(last.bytes(), kAppendedBytes, kBufferBytes + kAppendedBytes));

      feed(kBufferBytes);
      EXPECT_EQ(recorder.take(), tEvents{"complete"});
      EXPECT_TRUE(holdsStream(next.bytes(), kBufferBytes, kChainBytes));
   }
}

/// A ring takes in a buffer appended where the chip has yet to come, and goes on round through it.
TEST_F(MovingChannel, GoesOnRoundARingThatABufferIsAppendedTo)
{
   constexpr u32 kAppendedBytes = 1000, kLapBytes = kBufferBytes + 2 * kAppendedBytes;
   boot();
   set(kDMAAttrRingMode, kDMATrue);
   tBuffer const& buffer = receiveInto(kBufferBytes);
   tBuffer const& appended = newBuffer(kAppendedBytes);
   tBuffer const& last = newBuffer(kAppendedBytes);
   set(kDMAAttrAppendedBuffer, appended);
   add(tSpecification::forCompletion(recorder));
   control(kDMAStart);
   feed(kBytesBeforePause);
   EXPECT_EQ(set(kDMAAttrAppendedBuffer, last), 0);

   feed(2 * kLapBytes - kBytesBeforePause);
   EXPECT_EQ(get(kDMAAttrState), kDMARunning);
   EXPECT_TRUE(holdsStream(buffer.bytes(), kBufferBytes, kLapBytes));
   EXPECT_TRUE(holdsStream(appended.bytes(), kAppendedBytes, kLapBytes + kBufferBytes));
   EXPECT_TRUE(holdsStream(last.bytes(), kAppendedBytes, kLapBytes + kBufferBytes + kAppendedBytes));
   EXPECT_EQ(control(kDMAStop), 0);
   EXPECT_EQ(recorder.take(), tEvents{"complete"});
}

/// Programming would reset the chip under the transfer. The changes wait for the next start.
TEST_F(MovingChannel, RefusesToBeProgrammedAndGoesOn)
{
   for (tDMAAttrVal const state : {kDMARunning, kDMAPaused}) {
      SCOPED_TRACE(state);
      tBuffer const& buffer = beginTransfer(state);
      set(kDMAAttrMemoryRetryLimit, kDMARetryLimit3);
      u32 const memoryConfig = peek(kMemory);
      takeWrites();

      EXPECT_EQ(control(kDMAProgram), kStatusTransferInProgress);
      EXPECT_EQ(takeWrites(), tAccesses{});
      EXPECT_EQ(total(), kPauseSample);
      expectTransferCompletes(buffer);

      control(kDMAStart);
      EXPECT_NE(peek(kMemory), memoryConfig);
   }
}

/// A drain by hand passes the memory address that the chip goes on from, and halts the chip's memory side. The stop
/// flushes, and so may a pause.
TEST_F(MovingChannel, RefusesAFlushWhileRunningAndGoesOn)
{
   tBuffer const& buffer = beginTransfer(kDMARunning);
   feed(1);
   fed += 1;
   ASSERT_EQ(get(kDMAAttrBytesLeftInFIFO), 1u) << "the start of a unit waits in the FIFO";
   takeWrites();

   EXPECT_EQ(control(kDMAFlush), kStatusTransferInProgress);
   EXPECT_EQ(takeWrites(), tAccesses{});
   expectTransferCompletes(buffer);
}

TEST_F(MovingChannel, TakesAWrittenStateOnlyAsAResume)
{
   for (tDMAAttrVal const state : {kDMAInactive, kDMARunning, kDMAPaused}) {
      for (tDMAAttrVal const written : {kDMAInactive, kDMAPaused, kDMARunning, kDMATrue}) {
         SCOPED_TRACE(testing::Message() << state << " " << written);
         tBuffer const& buffer = beginTransfer(state);
         bool const resumes = state == kDMAPaused && written == kDMARunning;

         EXPECT_EQ(set(kDMAAttrState, written), resumes ? 0 : kStatusInvalidValue);
         EXPECT_EQ(get(kDMAAttrState), resumes ? kDMARunning : state);
         expectTransferCompletes(buffer);
      }
   }
}

} // namespace
