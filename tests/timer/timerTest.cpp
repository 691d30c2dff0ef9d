/*
 * Checks unit conversion, stopwatches and timeouts, first as C++ templates and then through the
 * plain C handles. A timer adds up the time between start and stop; a timeout builds on this with
 * a deadline, which it pads by the clock's tick, and a way to wait for it, by sleeping or by
 * spinning. Most tests hold the simulated clock still, so the expected values can be exact. Tests
 * that spin have to let it run first, because spinning does not move a held clock.
 */
#include "support/simulatedTime.h"
#include "support/statusOf.h"
#include "support/tModuleTest.h"

#include <qvzor/timer.h>

using namespace std::chrono_literals;

namespace {

using tStopwatch = tTimer<tTimerTimebasePrecise>;
using tSleepingTimeout = tTimerTimeout<tTimerTimebaseEfficient, tTimerTimeWasterSleep>;
using tSpinningTimeout = tTimerTimeout<tTimerTimebasePrecise, tTimerTimeWasterSpin>;

/// The tick is a millisecond, and time moves only when the test waits.
class Timer : public tModuleTest {
protected:
   // This override replaces the base version, so the base has to be called explicitly, and first.
   void SetUp() override
   {
      tModuleTest::SetUp();
      nSim::holdClock(true);
      nSim::setTimeOfDay(1000s);
   }
};

// Needs no fixture, because converting is plain arithmetic.
TEST(TimeUnits, TruncateWrapAndRefuseUnknownUnits)
{
   struct tCase {
      std::uint64_t value;
      tTimerTimeUnit from, to;
      std::uint64_t expected;
   };
   // Converting to a coarser unit drops the remainder, so 179 minutes are 2 hours. Converting to a
   // finer one wraps at 64 bits: 10 million hours are 3.6e22 picoseconds, and what remains modulo
   // 2^64 is the expected number.
   for (auto [value, from, to, expected] : {tCase{1, kTimerHours, kTimerPicoseconds, 3'600'000'000'000'000},
                                            {10'000'000, kTimerHours, kTimerPicoseconds, 10'402'312'192'664'797'184u},
                                            {999, kTimerMilliseconds, kTimerSeconds, 0},
                                            {1500, kTimerMilliseconds, kTimerSeconds, 1},
                                            {2, kTimerMinutes, kTimerMicroseconds, 120'000'000},
                                            {179, kTimerMinutes, kTimerHours, 2},
                                            {7'200'000'000'000, kTimerNanoseconds, kTimerHours, 2}}) {
      // The plain function overwrites the value it is pointed to and returns it as well, so the
      // original is kept in the case.
      u64 inPlace = value;
      EXPECT_EQ(tTimerConvert(&inPlace, from, to, nullptr).value(), expected);
      EXPECT_EQ(inPlace.value(), expected);
   }

   // With a failed status on entry, a conversion between equal units still returns its value,
   // while one between different units returns 0.
   i32 failed = -1;
   EXPECT_EQ(tTimerUtility::convert(5, kTimerSeconds, kTimerSeconds, &failed).value(), 5u);
   EXPECT_EQ(tTimerUtility::convert(5, kTimerSeconds, kTimerMilliseconds, &failed).value(), 0u);
   EXPECT_EQ(STATUS_OF(tTimerUtility::convert(5, tTimerTimeUnit(7), kTimerSeconds, status)), kStatusInvalidValue);
   EXPECT_EQ(STATUS_OF(tTimerUtility::convert(5, kTimerSeconds, kTimerInvalidUnit, status)), kStatusInvalidValue);
}

TEST_F(Timer, AddsUpItsSpans)
{
   // Started by the constructor, so a second start is refused.
   tStopwatch timer{true, nullptr};
   EXPECT_EQ(STATUS_OF(timer.start(status)), kStatusInvalidOperation);
   nSim::sleepFor(7ms);
   // A failed status does not keep stop from stopping, as the refused second stop shows, nor reset
   // from clearing the timer below.
   i32 failed = -1;
   timer.stop(&failed);
   EXPECT_EQ(STATUS_OF(timer.stop(status)), kStatusInvalidOperation);

   nSim::sleepFor(100ms);
   timer.start();
   nSim::sleepFor(5ms);
   // Adds the closed span of 7 ms to the 5 ms still running. The 100 ms in between do not count,
   // as the timer was stopped.
   EXPECT_EQ(timer.getElapsedTime(kTimerMicroseconds).value(), 12'000u);
   EXPECT_EQ(timer.getElapsedTime(kTimerNanoseconds, &failed).value(), 0u);
   EXPECT_EQ(timer.getSystemClock(kTimerMilliseconds).value(), std::uint64_t(nSim::now() / 1ms));

   timer.reset(&failed);
   EXPECT_FALSE(timer.isRunning());
   EXPECT_EQ(timer.getElapsedTime(kTimerNanoseconds).value(), 0u);
}

TEST_F(Timer, ReportsAFailedClockRead)
{
   tStopwatch timer{true, nullptr};
   // Set up after the constructor has read the clock for the start, so the failure hits the read
   // in getElapsedTime.
   nSim::failCall(nSim::kClockTime);
   EXPECT_EQ(STATUS_OF(timer.getElapsedTime(kTimerSeconds, status)), kStatusOSError);
}

TEST_F(Timer, SettingTheTimeOfDayMovesNoTimeout)
{
   for (auto const& change : kTimeOfDaySteps) {
      SCOPED_TRACE(describe(change));
      nSim::setTimeOfDay(change.start);
      tSleepingTimeout timeout{100, kTimerMilliseconds, true, nullptr};
      nSim::sleepFor(50ms);
      setTimeOfDayBy(change.step);

      i32 status = kStatusSuccess;
      EXPECT_FALSE(timeout.isTimeout(&status));
      // After 50 of 100 ms, 51 remain and not 50, because the deadline carries one extra tick of 1
      // ms.
      EXPECT_EQ(timeout.getElapsedTime(kTimerMilliseconds, &status).value(), 50u);
      EXPECT_EQ(timeout.getSystemClock(kTimerMilliseconds, &status).value(), std::uint64_t(nSim::now() / 1ms));
      // A timeout that is wrong already could wait for decades.
      ASSERT_EQ(timeout.getRemainingTime(kTimerMilliseconds, &status).value(), 51u);

      // Takes the step back while the wait is in progress, so the clock changes once before the
      // wait and once during it.
      nSim::interruptAfter(20ms, [&] { setTimeOfDayBy(-change.step); });
      // The wait has to last the 51 ms that remained, and at most one tick more.
      auto const waited = timeTakenBy([&] { EXPECT_TRUE(timeout.waitForTimeout(&status)); });
      EXPECT_GE(waited, 51ms);
      EXPECT_LE(waited, 52ms);
      timeout.stop(&status);
      EXPECT_EQ(status, kStatusSuccess);
   }
}

TEST_F(Timer, ADeadlineIsPaddedSoThatItNeverPassesEarly)
{
   struct tCase {
      std::uint64_t duration;
      tTimerTimeUnit unit;
      std::uint64_t deadlineNs;
   };
   // A tick of 1'000'000 ns is added to 10 ms and to 5 ns, which are 5'000 ps. A picosecond value
   // just above one tick comes out as three whole ticks. Near the top of the range the padding
   // would wrap to a tiny deadline, so the duration is left as it is.
   for (auto [duration, unit, deadlineNs] : {tCase{10, kTimerMilliseconds, 11'000'000},
                                             {5'000, kTimerPicoseconds, 1'000'005},
                                             {1'000'000'999, kTimerPicoseconds, 3'000'000},
                                             {UINT64_MAX - 1, kTimerNanoseconds, UINT64_MAX - 1}}) {
      // The timeout is not started, so what remains is the whole padded deadline.
      EXPECT_EQ(tSleepingTimeout(duration, unit, false, nullptr).getRemainingTime(kTimerNanoseconds).value(),
                deadlineNs);
   }
}

TEST_F(Timer, ATimeoutAdvancesOnlyWhileItRuns)
{
   tSleepingTimeout timeout{10, kTimerMilliseconds, false, nullptr};
   nSim::sleepFor(1s);
   // A timeout that does not run would never pass, so waiting for it is refused instead of
   // blocking. The second slept before does not count either.
   EXPECT_EQ(STATUS_OF(EXPECT_FALSE(timeout.waitForTimeout(status))), kStatusNotAvailable);

   timeout.start();
   // The deadline cannot be changed while the timeout runs.
   EXPECT_EQ(STATUS_OF(timeout.setTimeout(1, kTimerHours, status)), kStatusInvalidOperation);
   nSim::sleepFor(10ms);
   i32 failed = -1;
   // At 10 ms the padded deadline of 11 ms is still ahead. With a failed status the answer is true
   // all the same, so a loop that polls until the timeout passes will end.
   EXPECT_FALSE(timeout.isTimeout());
   EXPECT_TRUE(timeout.isTimeout(&failed));
   nSim::sleepFor(1ms);
   EXPECT_TRUE(timeout.isTimeout());
   nSim::sleepFor(5ms);
   // Five milliseconds past the deadline the rest stays at 0 instead of wrapping to a huge
   // unsigned number.
   EXPECT_EQ(timeout.getRemainingTime(kTimerNanoseconds).value(), 0u);
}

TEST_F(Timer, OnlyASpinningTimeoutWaitsAtInterruptLevel)
{
   // Spinning does not sleep, so with a held clock the wait below would never end.
   nSim::holdClock(false);
   inInterrupt([] {
      tSleepingTimeout sleeping{1, kTimerMilliseconds, true, nullptr};
      // Sleeping is impossible in an interrupt handler, so the wait must be refused there.
      EXPECT_EQ(STATUS_OF(EXPECT_FALSE(sleeping.waitForTimeout(status))), kStatusInvalidOperation);

      tSpinningTimeout spinning;
      spinning.setTimeout(2, kTimerMilliseconds);
      spinning.start();
      EXPECT_GE(timeTakenBy([&] { EXPECT_TRUE(spinning.waitForTimeout()); }), 2ms);
   });
}

TEST_F(Timer, SleepsInPiecesAndReportsAFailedSleep)
{
   auto const sleeps = nSim::callCount(nSim::kSleep);
   // About 47.5 years, which have to be split over two calls of the system's sleep. The split may
   // cost no more than 2 ms.
   auto const taken = timeTakenBy([] { tTimerTimeWasterSleep{}.sleep(1'500'000'000'500, kTimerMilliseconds); });
   EXPECT_EQ(nSim::callCount(nSim::kSleep) - sleeps, 2u);
   EXPECT_GE(taken, 1'500'000'000'500ms);
   EXPECT_LE(taken, 1'500'000'000'502ms);

   tSleepingTimeout timeout{1, kTimerSeconds, true, nullptr};
   // A wait whose sleep fails has to return false, so that it is not taken for a timeout that has
   // passed.
   nSim::failCall(nSim::kSleep);
   EXPECT_EQ(STATUS_OF(EXPECT_FALSE(timeout.waitForTimeout(status))), kStatusSleepFailed);
}

TEST_F(Timer, AGuaranteedTimeoutHoldsItsScopeUnlessReset)
{
   using tGuaranteed = tTimerGuaranteedTimeout<tTimerTimebasePrecise, tTimerTimeWasterSleep>;
   auto const taken = timeTakenBy([] {
      // The destructor waits for what is left. After 4 ms of work the scope must still last at
      // least 5 ms; padding and the tick may stretch it to 7.
      tGuaranteed timeout{5, kTimerMilliseconds};
      nSim::sleepFor(4ms);
   });
   EXPECT_GE(taken, 5ms);
   EXPECT_LE(taken, 7ms);
   // Reset drops the pending wait, so the temporary goes away without using any of its 5 seconds.
   EXPECT_EQ(timeTakenBy([] { tGuaranteed{5, kTimerSeconds}.reset(); }), 0s);
}

TEST_F(Timer, PlainTimersOfBothKindsRun)
{
   for (auto kind : {kTimerTimebaseEfficient, kTimerTimebasePrecise}) {
      nSim::setTimeOfDay(1000s);
      // One status passes through the whole sequence and is checked once at the end.
      i32 status = 0;
      tTimerHandle* const timer = tTimer_createTimer(kind, 0, &status);
      tTimer_start(timer, &status);
      nSim::sleepFor(3ms);
      EXPECT_EQ(tTimer_isRunning(timer), 1u);
      tTimer_stop(timer, &status);
      EXPECT_EQ(tTimer_getElapsedTime(timer, kTimerMilliseconds, &status).value(), 3u);
      EXPECT_EQ(tTimer_getSystemClock(timer, kTimerMilliseconds, &status).value(), std::uint64_t(nSim::now() / 1ms));
      // The counter advances once per 1'000'000 ns, the resolution read below, so its value equals
      // the simulated time in milliseconds.
      EXPECT_EQ(tTimer_getCounterValue(timer, &status).value(), std::uint64_t(nSim::now() / 1ms));
      EXPECT_EQ(tTimer_getResolutionValue(timer, &status).value(), 1'000'000u);
      EXPECT_EQ(tTimer_getResolutionTimeUnit(timer, &status), kTimerNanoseconds);
      tTimer_reset(timer);
      EXPECT_EQ(tTimer_getElapsedTime(timer, kTimerMilliseconds, &status).value(), 0u);
      tTimer_destroyTimer(timer);
      EXPECT_EQ(status, 0);
   }
}

TEST_F(Timer, PlainTimeoutsOfAllKindsWaitButNotWhenDestroyed)
{
   // Half of the combinations spin and need a clock that moves by itself.
   nSim::holdClock(false);
   u64 const hour = 1;
   u64 const brief = 2;
   for (auto timebase : {kTimerTimebaseEfficient, kTimerTimebasePrecise}) {
      for (auto waster : {kTimerTimeWasterSleep, kTimerTimeWasterSpin}) {
         i32 status = 0;
         auto* timeout = tTimerTimeout_createTimeout(timebase, waster, &hour, kTimerHours, 0, &status);
         // The padding of one tick vanishes when the value is cut to whole minutes.
         EXPECT_EQ(tTimerTimeout_getRemainingTime(timeout, kTimerMinutes, &status).value(), 60u);
         EXPECT_EQ(tTimerTimeout_getSleepResolutionTimeUnit(timeout, &status),
                   waster == kTimerTimeWasterSpin ? kTimerPicoseconds : kTimerNanoseconds);
         // Spinning is possible in an interrupt handler, sleeping is not.
         inInterrupt([&] { EXPECT_EQ(tTimerTimeout_canSleepNow(timeout, &status), waster == kTimerTimeWasterSpin); });

         // Allowed because the timeout was created without being started. From here on it lasts 2
         // ms, not an hour.
         tTimerTimeout_setTimeout(timeout, &brief, kTimerMilliseconds, &status);
         tTimerTimeout_start(timeout, &status);
         EXPECT_EQ(tTimerTimeout_isTimeout(timeout, &status), 0u);
         EXPECT_EQ(tTimerTimeout_waitForTimeout(timeout, &status), 1u);
         // The 2 ms plus one tick of padding have passed once the wait returns.
         EXPECT_GE(tTimerTimeout_getElapsedTime(timeout, kTimerMilliseconds, &status).value(), 3u);
         tTimerTimeout_destroyTimeout(timeout);

         timeout = tTimerTimeout_createGuaranteedTimeout(timebase, waster, &hour, kTimerHours, 1, &status);
         EXPECT_EQ(tTimerTimeout_isRunning(timeout), 1u);
         // Unlike the end of the C++ object, destroying a guaranteed timeout through its plain
         // handle does not wait, here for an hour.
         EXPECT_LT(timeTakenBy([&] { tTimerTimeout_destroyTimeout(timeout); }), 1ms);
         EXPECT_EQ(status, 0);
      }
   }
}

TEST_F(Timer, PlainFormsRefuseAMissingDuration)
{
   u64 const hour = 1;
   i32 created = 0;
   // A valid timeout, needed below to see that a refused setTimeout leaves its hour unchanged.
   auto* const timeout =
      tTimerTimeout_createTimeout(kTimerTimebasePrecise, kTimerTimeWasterSpin, &hour, kTimerHours, 0, &created);
   ASSERT_EQ(created, 0);

   EXPECT_EQ(STATUS_OF(EXPECT_EQ(tTimerConvert(nullptr, kTimerHours, kTimerSeconds, status).value(), 0u)),
             kStatusInvalidObject);
   // Both creators have the same signature, so one loop covers them.
   for (auto create : {tTimerTimeout_createTimeout, tTimerTimeout_createGuaranteedTimeout}) {
      EXPECT_EQ(STATUS_OF(EXPECT_EQ(
                   create(kTimerTimebaseEfficient, kTimerTimeWasterSleep, nullptr, kTimerHours, 1, status), nullptr)),
                kStatusInvalidObject);
   }
   EXPECT_EQ(STATUS_OF(tTimerTimeout_setTimeout(timeout, nullptr, kTimerSeconds, status)), kStatusInvalidObject);
   EXPECT_EQ(tTimerTimeout_getRemainingTime(timeout, kTimerHours, nullptr).value(), 1u);
   tTimerTimeout_destroyTimeout(timeout);
}

TEST_F(Timer, HandlesOfUnknownKindsDoNothing)
{
   i32 status = 0;
   u64 const duration = 1;
   // The cast yields a kind that is neither of the two known ones. Creation still returns a
   // handle, and calls on it must neither crash nor report an error.
   auto* const timer = tTimer_createTimer(tTimerTimebaseKind(2), 1, &status);
   auto* const timeout =
      tTimerTimeout_createTimeout(kTimerTimebasePrecise, tTimerTimeWasterKind(2), &duration, kTimerHours, 1, &status);
   ASSERT_TRUE(timer && timeout);
   EXPECT_EQ(tTimer_isRunning(timer), 0u);
   EXPECT_EQ(u32(tTimer_getResolutionTimeUnit(timer, &status)), 0xEFFFFFFF);
   // Returns 0 at once instead of waiting for the hour. As the status stays 0, a caller cannot
   // learn from it that the kind was unknown.
   EXPECT_EQ(tTimerTimeout_waitForTimeout(timeout, &status), 0u);
   EXPECT_EQ(status, 0);
   tTimer_destroyTimer(timer);
   tTimerTimeout_destroyTimeout(timeout);
}

} // namespace
