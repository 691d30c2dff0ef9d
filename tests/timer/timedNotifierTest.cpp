/*
 * Checks when a timed notifier calls its observer, through both the C++ class and the plain C
 * functions. A test builds a tObserver, hands it to a notifier and sleeps in simulated time;
 * meanwhile the notifier's own thread calls observe, which notes the time since the observer was
 * built and then runs the test's action. calledAt compares those times with the expected ones. An
 * observer has to be declared before its notifier, so that it is destroyed after the last possible
 * call, and right before it, so that both count from the same moment.
 */
#include "os/tBackgroundTask.h"
#include "support/simulatedTime.h"
#include "support/statusOf.h"
#include "support/tModuleTest.h"

#include <qvzor/timedNotifier.h>

using namespace std::chrono_literals;

namespace {

using TimedNotifier = tModuleTest;

// Passed as the argument that selects the mode. The 1 or 0 after the unit in the calls below says
// whether the notifier is scheduled on creation or waits for schedule.
constexpr u32 kOneShot = 0;
constexpr u32 kPeriodic = 1;

struct tObserver : iTimedNotifierObserver {
   explicit tObserver(std::function<void(tTimedNotifier&)> onCall = [](auto&) {}) : action{std::move(onCall)} {}

   void observe(tTimedNotifier* notifier) override
   {
      // Noted before the action runs, so an action that sleeps does not shift the time of its own
      // call.
      calls.push_back(nSim::now() - start);
      action(*notifier);
   }

   /// Whether the calls came at these times, but for the two milliseconds that they may be early and one late.
   testing::AssertionResult calledAt(std::vector<nSim::tDuration> const& times) const
   {
      // An expected 10 ms accepts calls from 8 to 11 ms.
      auto const isNear = [](auto call, auto time) { return call >= time - 2ms && call <= time + 1ms; };
      // Also fails when the number of calls differs, so a missing or an extra call is caught.
      if (std::ranges::equal(calls, times, isNear)) return testing::AssertionSuccess();

      auto failure = testing::AssertionFailure() << "called at (us):";
      for (auto call : calls) failure << ' ' << call / 1us;
      return failure;
   }

   std::function<void(tTimedNotifier&)> action;
   nSim::tDuration start = nSim::now();
   std::vector<nSim::tDuration> calls;
};

/// Calls that came back to back would keep the test's own task from ever running again, so the observers end them.
constexpr u32 kRunaway = 100;

void endARunaway(tTimedNotifier& notifier)
{
   // The count already includes the call in progress, so the hundredth call is the last.
   if (notifier.getObserveCount() >= kRunaway) notifier.cancel();
}

void countAndEndARunaway(tCTimedNotifierObserver* handle, void* calls)
{
   // Counts apart from the notifier, so the test can tell whether the callback ran without asking
   // the handle.
   ++*static_cast<u32*>(calls);
   if (tTimedNotifier_getObserveCount(handle) >= kRunaway) tTimedNotifier_cancel(handle, nullptr);
}

// A duration as the notifier takes it, with the unit kept beside the number.
struct tTimeSpan {
   u64 value;
   tTimerTimeUnit unit;
};

/// Less than a nanosecond is no time at all to the clock.
constexpr tTimeSpan kNoTime[] = {{0, kTimerMilliseconds}, {999, kTimerPicoseconds}};

TEST_F(TimedNotifier, AOneShotFiresOnceCountingFromItsLastSchedule)
{
   tObserver observer;
   tTimedNotifier notifier{&observer, kOneShot, 50, kTimerMilliseconds, 1};
   nSim::sleepFor(30ms);
   // With a failed status on entry, setDuration must change nothing. If it took effect, the call
   // would come at 31 ms.
   i32 failed = -1;
   notifier.setDuration(1, kTimerMilliseconds, &failed);
   // Scheduling again at 30 ms replaces the first deadline, so the call is due at 80 ms and none
   // comes at 50 ms. It also has to work from an interrupt handler.
   inInterrupt([&] { notifier.schedule(); });
   EXPECT_TRUE(notifier.isScheduled());

   nSim::sleepFor(1s);
   EXPECT_TRUE(observer.calledAt({80ms}));
   EXPECT_FALSE(notifier.isScheduled());
   EXPECT_EQ(notifier.getObserveCount(), 1u);
}

TEST_F(TimedNotifier, APeriodicOneKeepsItsRhythmAtHighPriority)
{
   tObserver observer{[](auto&) {
      // Task 0 means the calling task, here the notifier's thread. 80 is the task priority that
      // the thread tests expect for thread priority 1.
      int priority = 0;
      nVx::taskPriorityGet(0, &priority);
      EXPECT_EQ(priority, 80);
      nSim::sleepFor(3ms);
   }};
   tTimedNotifier notifier{&observer, kPeriodic, 10, kTimerMilliseconds, 1};
   // The 3 ms spent in the observer must not add to the period. Calls at 10, 20 and so on up to
   // 100 ms make ten; a period stretched to 13 ms would give eight.
   nSim::sleepFor(105ms);
   EXPECT_EQ(notifier.getObserveCount(), 10u);
}

TEST_F(TimedNotifier, APeriodicOneCannotBeMadeWithoutAPeriod)
{
   // 999 picoseconds truncate to 0 nanoseconds, so they have to be refused just like a plain zero.
   for (auto [duration, unit] : kNoTime) {
      tObserver observer{endARunaway};
      i32 made = 0;
      tTimedNotifier notifier{&observer, kPeriodic, duration, unit, 1, &made};
      EXPECT_EQ(made, kStatusInvalidValue);
      EXPECT_EQ(STATUS_OF(notifier.schedule(status)), kStatusInvalidValue);

      u32 calls = 0;
      i32 plainMade = 0;
      auto* const handle =
         tTimedNotifier_createNotifier(countAndEndARunaway, &calls, kPeriodic, &duration, unit, 1, &plainMade);
      EXPECT_EQ(plainMade, kStatusInvalidValue);
      // Both notifiers were asked to start on creation. The wait would reveal a refused one that
      // calls anyway.
      nSim::sleepFor(10ms);
      EXPECT_TRUE(observer.calls.empty());
      EXPECT_EQ(calls, 0u);
      tTimedNotifier_destroyNotifier(handle);
   }

   tObserver observer{endARunaway};
   // No duration is given here, so schedule itself has to refuse a periodic notifier that has no
   // period.
   tTimedNotifier withoutDuration{&observer, kPeriodic};
   EXPECT_EQ(STATUS_OF(withoutDuration.schedule(status)), kStatusInvalidValue);
   nSim::sleepFor(10ms);
   EXPECT_TRUE(observer.calls.empty());
}

TEST_F(TimedNotifier, APeriodicOneKeepsItsPeriodWhenGivenOneOfZero)
{
   for (auto [duration, unit] : kNoTime) {
      tObserver observer{endARunaway};
      tTimedNotifier notifier{&observer, kPeriodic, 10, kTimerMilliseconds, 1};
      nSim::sleepFor(15ms);
      // The refused change comes between the calls at 10 and 20 ms and must leave the running
      // schedule alone, so 35 ms still hold three calls.
      EXPECT_EQ(STATUS_OF(notifier.setDuration(duration, unit, status)), kStatusInvalidValue);
      nSim::sleepFor(20ms);
      EXPECT_TRUE(observer.calledAt({10ms, 20ms, 30ms}));

      u32 calls = 0;
      u64 const period = 10;
      auto* const handle =
         tTimedNotifier_createNotifier(countAndEndARunaway, &calls, kPeriodic, &period, kTimerMilliseconds, 1, nullptr);
      nSim::sleepFor(15ms);
      EXPECT_EQ(STATUS_OF(tTimedNotifier_setDuration(handle, &duration, unit, status)), kStatusInvalidValue);
      nSim::sleepFor(20ms);
      EXPECT_EQ(calls, 3u);
      tTimedNotifier_destroyNotifier(handle);
   }
}

TEST_F(TimedNotifier, AOneShotOfZeroFiresOnceAtOnce)
{
   tObserver observer;
   tTimedNotifier notifier{&observer, kOneShot, 10, kTimerMilliseconds, 0};
   // Zero is accepted for a one-shot, since a single call at once cannot run away. The 10 ms from
   // the constructor no longer count.
   EXPECT_EQ(STATUS_OF(notifier.setDuration(0, kTimerMilliseconds, status)), 0);
   notifier.schedule();
   nSim::sleepFor(10ms);
   EXPECT_TRUE(observer.calledAt({0ms}));
   EXPECT_FALSE(notifier.isScheduled());
}

TEST_F(TimedNotifier, AnOverrunCallIsNotMadeUpFor)
{
   struct tCase {
      nSim::tDuration overrun;
      std::vector<nSim::tDuration> calls;
   };
   // Calls stay on the 10 ms grid, and those that fall within an overrun are dropped. A first call
   // of 15 ms runs from 10 to 25 ms, so 20 is skipped and 30 comes next; one of 25 ms ends at 35
   // and skips both 20 and 30.
   for (auto const& [overrun, calls] :
        {tCase{5ms, {10ms, 20ms, 30ms, 40ms}}, {15ms, {10ms, 30ms, 40ms}}, {25ms, {10ms, 40ms}}}) {
      tObserver observer{[overrun](auto& notifier) {
         if (notifier.getObserveCount() == 1) nSim::sleepFor(overrun);
      }};
      tTimedNotifier notifier{&observer, kPeriodic, 10, kTimerMilliseconds, 1};
      nSim::sleepFor(45ms);
      EXPECT_TRUE(observer.calledAt(calls)) << "first call " << overrun / 1ms << " ms long";
      EXPECT_EQ(notifier.getObserveCount(), calls.size());
   }
}

TEST_F(TimedNotifier, SettingTheTimeOfDayMovesNoCall)
{
   for (auto const& change : kTimeOfDaySteps) {
      SCOPED_TRACE(describe(change));
      nSim::setTimeOfDay(change.start);
      tObserver periodicObserver{endARunaway};
      tObserver oneShotObserver;
      tTimedNotifier periodic{&periodicObserver, kPeriodic, 10, kTimerMilliseconds, 1};
      tTimedNotifier oneShot{&oneShotObserver, kOneShot, 50, kTimerMilliseconds, 1};
      // The step falls between two periodic calls and halfway to the one-shot's deadline, so both
      // have a pending wait that it could disturb.
      nSim::sleepFor(25ms);
      setTimeOfDayBy(change.step);
      nSim::sleepFor(30ms);
      EXPECT_TRUE(periodicObserver.calledAt({10ms, 20ms, 30ms, 40ms, 50ms}));
      EXPECT_TRUE(oneShotObserver.calledAt({50ms}));
   }
}

TEST_F(TimedNotifier, AnObserverMayScheduleAndCancel)
{
   for (u32 periodic : {kOneShot, kPeriodic}) {
      // Scheduling from inside a call starts a new wait of 10 ms, for a periodic notifier in place
      // of its next regular call. The third call cancels; as it runs on the notifier's own thread,
      // cancel must not wait there for the observer to finish.
      tObserver observer{
         [](auto& notifier) { notifier.getObserveCount() < 3 ? notifier.schedule() : notifier.cancel(); }};
      tTimedNotifier notifier{&observer, periodic, 10, kTimerMilliseconds, 1};
      nSim::sleepFor(1s);
      EXPECT_TRUE(observer.calledAt({10ms, 20ms, 30ms}));
      EXPECT_FALSE(notifier.isScheduled());
   }
}

TEST_F(TimedNotifier, CancelAndDestructionOutwaitABlockedObserver)
{
   bool returned = false;
   tObserver observer{[&](auto&) {
      // Cleared at the start of a call, so that true later means the latest call has ended and not
      // an earlier one.
      returned = false;
      nSim::sleepFor(100ms);
      returned = true;
   }};
   {
      tTimedNotifier notifier{&observer, kPeriodic, 10, kTimerMilliseconds, 1};
      nSim::sleepFor(15ms);
      // The call began at 10 ms and sleeps until 110 ms. Cancel comes at 15 ms and may return only
      // once that call is over.
      notifier.cancel();
      EXPECT_TRUE(returned);
      nSim::sleepFor(1s);
      EXPECT_EQ(observer.calls.size(), 1u);

      // A cancelled notifier can be used again. Its next call is under way when the block ends, so
      // this time the destructor has to wait.
      notifier.schedule();
      nSim::sleepFor(15ms);
   }
   EXPECT_TRUE(returned);
   EXPECT_EQ(observer.calls.size(), 2u);
}

TEST_F(TimedNotifier, AFarDeadlineIsMetButDoesNotDelayDestruction)
{
   tObserver observer;
   // Five milliseconds more than 32 bits can count. Cut down to 32 bits, the call would come after
   // 5 ms instead of about 49.7 days; the sleep covers 50 days.
   tTimedNotifier notifier{&observer, kOneShot, 0x1'0000'0005, kTimerMilliseconds, 1};
   nSim::sleepFor(1200h);
   EXPECT_TRUE(observer.calledAt({0x1'0000'0005ms}));

   // This deadline is centuries away. Destroying the temporary must wake its thread instead of
   // waiting for it.
   EXPECT_LT(timeTakenBy([&] { tTimedNotifier{&observer, kOneShot, UINT64_MAX, kTimerNanoseconds, 1}; }), 1ms);
   EXPECT_EQ(observer.calls.size(), 1u);
}

TEST_F(TimedNotifier, RidesOutAFailedClockRead)
{
   tObserver observer;
   tTimedNotifier notifier{&observer, kOneShot, 10, kTimerMilliseconds, 0};
   // Hits the clock read in schedule itself, which has to report the failure and leave nothing
   // scheduled.
   nSim::failCall(nSim::kClockTime);
   EXPECT_EQ(STATUS_OF(notifier.schedule(status)), kStatusOSError);
   EXPECT_FALSE(notifier.isScheduled());

   nSim::failCall(nSim::kClockTime, 2); // The thread's own.
   notifier.schedule();
   nSim::sleepFor(1s);
   // No simulated sleep came before schedule, so the call is still due 10 ms after the observer
   // was built, despite the failed read.
   EXPECT_TRUE(observer.calledAt({10ms}));
}

TEST_F(TimedNotifier, WithoutAThreadItCannotBeScheduled)
{
   tObserver observer;
   i32 creation = 0;
   nSim::failCall(nSim::kTaskSpawn);
   tTimedNotifier notifier{&observer, kOneShot, &creation};
   EXPECT_EQ(creation, kStatusOSError);
   // Without its thread the object can still be called: schedule refuses, while cancel succeeds
   // because there is nothing to stop.
   EXPECT_EQ(STATUS_OF(notifier.schedule(status)), kStatusNotPossible);
   EXPECT_EQ(STATUS_OF(notifier.cancel(status)), 0);
}

TEST_F(TimedNotifier, WorksOrFailsCleanlyWhenMemoryRunsOut)
{
   underAllocationFailures([](tAllocationFault& fault) {
      i32 status = 0;
      u64 const duration = 5;
      tCTimedNotifierObserver* handle = nullptr;
      // Memory runs out during creation alone; the calls after it work normally.
      fault.during([&] {
         handle = tTimedNotifier_createNotifier([](auto*, void*) {}, nullptr, kOneShot, &duration, kTimerMilliseconds,
                                                1, &status);
      });
      nSim::sleepFor(10ms);
      // The handle is used whatever the outcome, so the getter and the destroy function must cope
      // with what a failed creation leaves.
      EXPECT_EQ(tTimedNotifier_getObserveCount(handle), status == 0 ? 1u : 0u);
      // A failure is acceptable only if an allocation was really made to fail.
      EXPECT_TRUE(status == 0 || fault.struck());
      tTimedNotifier_destroyNotifier(handle);
   });
}

TEST_F(TimedNotifier, APlainCallbackCanUseItsHandleAtOnce)
{
   // The first call changes the period from a microsecond to a second and schedules again; the
   // second call cancels. The count therefore stops at 2 within the 5 seconds.
   auto const rearmOnce = [](tCTimedNotifierObserver* handle, void* context) {
      if (tTimedNotifier_getObserveCount(handle) > 1) return tTimedNotifier_cancel(handle, nullptr);

      tTimedNotifier_setDuration(handle, static_cast<u64*>(context), kTimerSeconds, nullptr);
      tTimedNotifier_schedule(handle, nullptr);
   };
   u64 one = 1;
   // The first call is expected to be over when creation returns, so the callback has to use the
   // handle it is given, not this variable. The same number serves as 1 microsecond here and as 1
   // second in the callback.
   auto* const handle = tTimedNotifier_createNotifier(rearmOnce, &one, kPeriodic, &one, kTimerMicroseconds, 1, nullptr);
   EXPECT_EQ(tTimedNotifier_getObserveCount(handle), 1u);
   nSim::sleepFor(5s);
   EXPECT_EQ(tTimedNotifier_getObserveCount(handle), 2u);
   tTimedNotifier_destroyNotifier(handle);
}

TEST_F(TimedNotifier, APlainNotifierNeedsADuration)
{
   auto const count = [](tCTimedNotifierObserver*, void* calls) { ++*static_cast<u32*>(calls); };
   u32 calls = 0;
   EXPECT_EQ(
      STATUS_OF(EXPECT_EQ(
         tTimedNotifier_createNotifier(count, &calls, kOneShot, nullptr, kTimerMilliseconds, 1, status), nullptr)),
      kStatusInvalidObject);

   u64 const duration = 5;
   auto* const handle =
      tTimedNotifier_createNotifier(count, &calls, kOneShot, &duration, kTimerMilliseconds, 0, nullptr);
   // The refusal must leave the unit alone too. Had it become seconds, the 5 would mean 5 s and no
   // call would come within the 10 ms.
   EXPECT_EQ(STATUS_OF(tTimedNotifier_setDuration(handle, nullptr, kTimerSeconds, status)), kStatusInvalidObject);
   tTimedNotifier_schedule(handle, nullptr);
   nSim::sleepFor(10ms);
   EXPECT_EQ(calls, 1u);
   tTimedNotifier_destroyNotifier(handle);
}

TEST_F(TimedNotifier, RacingSchedulesAndCancelsLeaveItWorking)
{
   underSeeds(30, [] {
      tObserver observer;
      tTimedNotifier notifier{&observer, kPeriodic, 1, kTimerMilliseconds, 0};
      auto const repeatedly = [](auto action) {
         return [=] {
            for (int i = 0; i < 20; ++i) {
               action();
               // Delays of 0, 1 and 2 ticks in turn shift the two loops against each other. A
               // delay of 0 just yields to tasks of equal priority.
               nVx::taskDelay(i % 3);
            }
         };
      };
      {
         // At the priority of the notifier's thread, so that all three interleave.
         nSim::tBackgroundTask scheduler{repeatedly([&] { notifier.schedule(); }), 80};
         nSim::tBackgroundTask canceller{repeatedly([&] { notifier.cancel(); }), 80};
      }

      // After the race a cancel must still silence the notifier, and a later schedule must revive
      // it: a 1 ms period over 10 ms should give ten calls, of which nine are demanded.
      notifier.cancel();
      observer.calls.clear();
      nSim::sleepFor(10ms);
      EXPECT_TRUE(observer.calls.empty());
      notifier.schedule();
      nSim::sleepFor(10ms);
      EXPECT_GE(observer.calls.size(), 9u);
   });
}

} // namespace
