// The stand-in's tasks, semaphores, interrupts and time: everything else relies on these being right.
#include "os/board.h"
#include "os/tBackgroundTask.h"
#include "support/tModuleTest.h"

#include <vx/clock.h>
#include <vx/interrupts.h>
#include <vx/memory.h>
#include <vx/pci.h>
#include <vx/semaphores.h>

#include <gmock/gmock.h>

#include <set>

namespace {

using namespace nSim;
using namespace nVx;
using namespace std::chrono_literals;
using testing::ElementsAre;

// A lower number is more urgent.
constexpr int kUrgent = 10, kMiddling = 50, kLazy = 200;

class Kernel : public tDetachedTest {
protected:
   void TearDown() override
   {
      // Both go before the base's teardown, since `leftovers` lists semaphores that still exist.
      semDelete(event);
      semDelete(mutex);
      tDetachedTest::TearDown();
   }

   tSemaphoreId event = semBCreate(kSemQueueByPriority, kSemEmpty);
   tSemaphoreId mutex = semMCreate(kSemQueueByPriority | kSemInversionSafe);
   std::string order;
};

TEST_F(Kernel, WakesTheMostUrgentWaiterBeforeTheGiveReturns)
{
   auto const waiter = [&](char name) { return [&, name] { semTake(event, kTicksForever), order += name; }; };
   tBackgroundTask middling{waiter('m'), kMiddling}, urgent{waiter('u'), kUrgent};
   // The middling task waited first, but the queue goes by priority. Each waiter adds its letter
   // before the give returns and the dot follows, which gives "u." and then "m.".
   for (int round = 0; round < 2; ++round) semGive(event), order += '.';
   EXPECT_EQ(order, "u.m.");
}

TEST_F(Kernel, LendsAWaitersPriorityToTheOwnerOfAMutex)
{
   semTake(mutex, kTicksForever);
   tBackgroundTask urgent{[&] { semTake(mutex, kTicksForever), order += 'u', semGive(mutex); }, kUrgent};
   // This task owns the mutex and runs at the urgent waiter's priority, so the middling task
   // cannot start yet. The give ends the loan, and both run before the dot.
   tBackgroundTask middling{[&] { order += 'm'; }, kMiddling};
   order += 'o';
   semGive(mutex);
   order += '.';
   EXPECT_EQ(order, "oum.");
}

TEST_F(Kernel, LetsOnlyTheOwnerRetakeAndGiveAMutex)
{
   EXPECT_EQ(semTake(mutex, kTicksNoWait), kOk);
   EXPECT_EQ(semTake(mutex, kTicksNoWait), kOk);
   // Taken twice and given once, the mutex is still held, so the other task must fail below.
   EXPECT_EQ(semGive(mutex), kOk);
   tBackgroundTask{[&] {
      EXPECT_EQ(semGive(mutex), kError);
      EXPECT_EQ(semTake(mutex, 3), kError);
      EXPECT_EQ(errnoGet(), kErrnoTimeout);
      EXPECT_EQ(semTake(mutex, kTicksNoWait), kError);
      EXPECT_EQ(errnoGet(), kErrnoUnavailable);
   }}.join();
   // Only the take with a timeout of 3 ticks used time, at one millisecond a tick.
   EXPECT_EQ(now(), 3ms);
   EXPECT_EQ(semGive(mutex), kOk);
}

TEST_F(Kernel, FlushWakesAllWaitersAndDeleteFailsThem)
{
   tSemaphoreId const gate = semBCreate(kSemQueueByPriority, kSemEmpty);
   auto const waitTwice = [&] {
      for (int round = 0; round < 2; ++round) order += semTake(gate, kTicksForever) == kOk ? '+' : '-';
   };
   tBackgroundTask first{waitTwice, kUrgent}, second{waitTwice, kUrgent};
   // Both tasks are more urgent than this one, so they are waiting again for their second round
   // when the semaphore is deleted.
   semFlush(gate);
   semDelete(gate);
   EXPECT_EQ(order, "++--");
}

TEST_F(Kernel, SharesANamedSemaphoreUntilItsLastClose)
{
   auto const open = [](int count) {
      return semOpen("shared", kSemTypeCounting, count, 0, kSemOpenCreate | kSemOpenDeleteOnLastClose, nullptr);
   };
   tSemaphoreId const first = open(1);
   // A second open returns the existing semaphore and ignores the new count. That is why the take
   // after the first close still finds the 1.
   EXPECT_EQ(open(0), first);
   semClose(first);
   EXPECT_EQ(semTake(first, kTicksNoWait), kOk);
   semClose(first);

   tSemaphoreId const fresh = open(1);
   // Had the old semaphore survived its last close, its count would be used up and this take would
   // fail.
   EXPECT_EQ(semTake(fresh, kTicksNoWait), kOk);
   semClose(fresh);
}

TEST_F(Kernel, TaskLockLapsesWhileItsTaskBlocks)
{
   taskLock();
   tBackgroundTask urgent{[&] { order += 'u', semTake(event, kTicksForever), order += 'v'; }, kUrgent};
   order += 'a';
   // The delay blocks this task, so the urgent one gets to run despite the lock. The lock holds
   // again afterwards: the give wakes the waiter, but 'v' comes only after the unlock.
   taskDelay(1);
   semGive(event);
   order += 'b';
   taskUnlock();
   EXPECT_EQ(order, "aubv");
}

TEST_F(Kernel, AHandlerWaitsForTheOutermostIntUnlock)
{
   tBackgroundTask woken{[&] { semTake(event, kTicksForever), order += 'w'; }, kUrgent};
   int const outer = intLock(), inner = intLock();
   // Due at once, but held back while interrupts are locked. The handler finishes before the task
   // it woke runs, so 'h' precedes 'w'.
   interruptAfter(0s, [&] { semGive(event), order += intContext() ? 'h' : '?'; });
   intUnlock(inner);
   order += 'a';
   intUnlock(outer);
   EXPECT_EQ(order, "ahw");
}

TEST_F(Kernel, ReportsHandlersThatMisbehave)
{
   interruptAfter(0s, [&] { semTake(event, 1), nVx::malloc(8); });
   EXPECT_THAT(takeProblems(), ElementsAre("semTake at interrupt level", "malloc at interrupt level"));

   tInterruptHandler const deaf = [](std::uintptr_t) {};
   pciIntConnect(5, deaf, 0);
   // The handler does nothing to lower the pin, so the line stays raised with nobody claiming it.
   tInterruptPin{5}.set(true);
   pciIntDisconnect2(5, deaf, 0);
   EXPECT_THAT(takeProblems(), ElementsAre("nobody claims the interrupt on line 5"));
}

TEST_F(Kernel, ALongSpinOnTheClockNeedsFewReads)
{
   for (tTimespec time; now() < 20s;) clock_gettime(kClockRealtime, &time);
   // 20 seconds in fewer than 25'000 reads means that a read advances the time by more than 0.8 ms
   // on average.
   EXPECT_LT(callCount(kClockTime), 25'000u);
}

TEST_F(Kernel, TheMonotonicClockCountsFromTheResetWhateverTheTimeOfDay)
{
   // The exact comparisons below need a clock that does not move between one reading and the next.
   holdClock(true);
   auto const nanosecondsOf = [](tTimespec time) {
      return std::chrono::seconds{time.seconds} + tDuration{time.nanoseconds};
   };
   for (tDuration timeOfDay :
        {tDuration{}, tDuration{1'700'000'000'250ms}, tDuration{std::chrono::seconds{0xFFFF'FFFF} + 999ms}}) {
      setTimeOfDay(timeOfDay);
      sleepFor(3ms);
      tTimespec realTime{}, monotonic{};
      ASSERT_EQ(clock_gettime(kClockRealtime, &realTime), kOk);
      ASSERT_EQ(clock_gettime(kClockMonotonic, &monotonic), kOk);
      // Seconds have 32 bits and wrap: the last case, 0xFFFF'FFFF s and 999 ms plus 3 ms, reads as
      // 0 s and 2 ms. The monotonic clock must not follow.
      EXPECT_EQ(nanosecondsOf(realTime), (timeOfDay + 3ms) % std::chrono::seconds{1LL << 32});
      EXPECT_EQ(nanosecondsOf(monotonic), now());
   }

   tTimespec tick{};
   EXPECT_EQ(clock_getres(kClockMonotonic, &tick), kOk);
   EXPECT_EQ(tick.nanoseconds, 1'000'000u);
   EXPECT_NE(clock_gettime(2, &tick), kOk);
   EXPECT_NE(clock_getres(2, &tick), kOk);
}

TEST_F(Kernel, FailsTheNthCallOnceOrFromThenOn)
{
   for (auto const& [repeat, expected] : {std::pair{tRepeat::kOnce, "+-++"}, {tRepeat::kFromThenOn, "+---"}}) {
      order.clear();
      // The count starts anew with this call. Giving a binary semaphore that is already full
      // succeeds, so a '-' can only be the planned failure.
      failCall(kSemGive, 2, repeat);
      for (int call = 0; call < 4; ++call) order += semGive(event) == kOk ? '+' : '-';
      EXPECT_EQ(order, expected);
   }
}

TEST_F(Kernel, ListsWhatIsLeft)
{
   void* const block = nVx::malloc(24);
   // Less urgent than this task, so it has not run yet and is still listed.
   tBackgroundTask lazy{[] {}, kLazy};
   EXPECT_THAT(leftovers(), ElementsAre(testing::StartsWith("a block of 24 bytes"), "the task background",
                                        "a binary semaphore", "a mutex"));
   nVx::free(block);
}

TEST_F(Kernel, ProbesMemoryWithoutFaulting)
{
   std::uint32_t const word = 0x12345678;
   std::uint32_t copy = 0;
   EXPECT_EQ(vxMemProbe(&word, kProbeRead, 4, &copy), kOk);
   EXPECT_EQ(copy, word);
   EXPECT_EQ(vxMemProbe(pointerTo(4), kProbeRead, 4, &copy), kError);
}

/// Uses a page of stack for each level of depth.
[[gnu::noipa]] int descend(int depth)
{
   char volatile page[4096];
   page[0] = char(depth);
   // Reading the page after the inner call keeps each frame alive until then. The result is the
   // sum of all depths, which proves that no frame was overwritten.
   return depth > 0 ? descend(depth - 1) + page[0] : 0;
}

TEST_F(Kernel, GivesATaskMoreStackThanItAskedFor)
{
   // More urgent than this task, so it has run when the spawn returns.
   int depth = 0;
   auto const measure = [](std::uintptr_t result) { return *reinterpret_cast<int*>(result) = descend(32); };
   // 33 frames of a page each need over 132 KB, although the task asks for 4096 bytes.
   EXPECT_NE(taskSpawn("deep", kUrgent, 0, 4096, measure, std::uintptr_t(&depth)), kError);
   EXPECT_EQ(depth, 32 * 33 / 2);
}

TEST_F(Kernel, ForgetsATaskThatEndedAndNeverReusesItsId)
{
   auto const quick = [](std::uintptr_t) { return 0; };
   tTaskId const ended = taskSpawn("quick", kUrgent, 0, 0, quick, 0);
   ASSERT_NE(ended, kError);
   int priority = -1;
   // The task ended before the spawn returned, so its id is already stale, and a failed query
   // leaves `priority` untouched.
   EXPECT_EQ(taskPriorityGet(ended, &priority), kError);
   EXPECT_EQ(taskPrioritySet(ended, kMiddling), kError);
   EXPECT_EQ(priority, -1);

   // One below and one above the range of priorities, 0 to 255.
   for (int const refused : {-1, 256}) EXPECT_EQ(taskSpawn("odd", refused, 0, 0, quick, 0), kError) << refused;
   tTaskId const next = taskSpawn("slow", kLazy, 0, 0, quick, 0);
   EXPECT_NE(next, ended);
   EXPECT_EQ(taskPrioritySet(next, kLazy + 1), kOk);
   EXPECT_EQ(taskPriorityGet(next, &priority), kOk);
   EXPECT_EQ(priority, kLazy + 1);
   // Blocking for a tick lets the slow task run to its end, after which its id is refused too.
   taskDelay(1);
   EXPECT_EQ(taskPriorityGet(next, &priority), kError);
}

using Schedule = tDetachedTest;

TEST_F(Schedule, OneSeedGivesOneOrder)
{
   auto const orderUnder = [&](std::uint32_t seed) {
      // Each run starts from a fresh machine, so nothing but the seed can change the order.
      machine.powerCycle({.seed = seed});
      std::string order;
      auto const count = [&](char name) {
         return [&, name] {
            // The kernel call gives the scheduler a point at which to switch tasks. Seed 0 does
            // not switch there, so a's twelve steps all come before b's.
            for (int step = 0; step < 12; ++step) taskIdSelf(), order += name;
         };
      };
      tBackgroundTask a{count('a')}, b{count('b')};
      a.join();
      b.join();
      return order;
   };
   EXPECT_EQ(orderUnder(0), std::string(12, 'a') + std::string(12, 'b'));
   EXPECT_EQ(orderUnder(7), orderUnder(7));
   EXPECT_EQ((std::set{orderUnder(0), orderUnder(7), orderUnder(8)}).size(), 3u);
}

TEST_F(Kernel, ReportsADeadlock)
{
   auto const deadlock = [&] {
      semTake(mutex, kTicksForever);
      // The destructor waits for the task, which waits for the mutex that this task holds.
      // EXPECT_DEATH runs this in a child process, so the mutex here stays free.
      tBackgroundTask stuck{[&] { semTake(mutex, kTicksForever); }};
   };
   EXPECT_DEATH(deadlock(), "main waits for the end of background.*background waits for a mutex held by main");
}

} // namespace
