/*
 * Exercises the sync objects through both their C++ interface and the plain iSync_ functions, on a
 * simulated platform whose clock, interrupts, tasks and failing calls the tests control. A typical
 * test opens an object, drives it from the test's own task, a background task or a simulated
 * interrupt, and compares the status or the 1 or 0 that acquire answers. Failures are armed with
 * nSim::failCall just before the call they are meant to hit, so the order of those two steps
 * matters. Shuffled seeds repeat the tests whose result could depend on which task runs first.
 */
#include "os/tBackgroundTask.h"
#include "support/simulatedTime.h"
#include "support/statusOf.h"
#include "support/tModuleTest.h"
#include "sync/syncBuilders.h"
#include "sync/tOpenSync.h"

#include <qvzor/atomic.h>

#include <gmock/gmock.h>

#include <list>

using namespace std::chrono_literals;
using nSim::tBackgroundTask;

namespace {

using Sync = tModuleTest;

// On VxWorks a lower number is the more urgent priority, so a task at 50 runs as soon as it is
// ready, ahead of the test's own task.
constexpr int kUrgent = 50;

// Never blocks: an object that cannot be had at once shows as kStatusTimeout, which lets the tests
// probe its state. A success takes the object or its signal, so a probe can change what the next
// one finds.
i32 tryAcquire(iSync* sync) { return STATUS_OF(sync->acquire(kNoWait, status)); }

TEST_F(Sync, EachSpeciesTakesOnlyItsOwnFlags)
{
   struct tCase {
      iSync::tSpecies species;
      u32 accepted;
   };
   // The last case is a species outside the enumeration's named values. Its mask of 0 means that
   // no flag at all may open it.
   for (auto [species, accepted] : {tCase{iSync::kMutex, 0x1000F},
                                    {iSync::kSemaphore, 0x4F},
                                    {iSync::kEventAuto, 0x6F},
                                    {iSync::kEventGate, 0x4F},
                                    {iSync::kIsrLock, 0x100000},
                                    {iSync::kRWLock, 0x2000C},
                                    {iSync::tSpecies(6), 0}}) {
      // Tries each of the 32 bits alone; shifting the top bit out makes the flag 0 and ends the
      // loop. For a mutex, 0x1000F lets bits 0 to 3 and bit 16 through and refuses the other 27.
      for (u32 flag = 1; flag != 0; flag <<= 1) {
         i32 status = 0;
         // The name is given for every flag, because a named open without one fails with a
         // different status.
         tOpenSync const sync{{.species = species, .flags = flag, .name = "name"}, &status};
         EXPECT_EQ(status, flag & accepted ? 0 : kStatusNotSupported) << "species " << species << ", flag " << flag;
         EXPECT_EQ(sync != nullptr, status == 0);
      }
   }
}

TEST_F(Sync, TheSpeciesTableIsStaticDataInItsOwnOrder)
{
   std::vector<std::pair<u32, u32>> masks;
   // Both levels of the table end in a marker entry instead of a count: 0xFFFFFFFF as species,
   // 0x80000000 as capabilities. A new entry has to stand before its marker to be found.
   for (tSyncSpeciesEntry const* entry = gSyncSpeciesTable; entry->species != 0xFFFFFFFF; ++entry) {
      for (tSyncBuilderEntry const* builder = entry->builders; builder->capabilities != 0x80000000; ++builder) {
         masks.emplace_back(entry->species, builder->capabilities);
      }
   }
   // The order is part of the check: species 4 comes second, ahead of 1, 2, 3 and 5. The masks
   // equal those that the test above finds by opening objects, so a change to one needs the other.
   EXPECT_THAT(masks, testing::ElementsAre(std::pair{0u, 0x1000Fu}, std::pair{4u, 0x100000u}, std::pair{1u, 0x4Fu},
                                           std::pair{2u, 0x6Fu}, std::pair{3u, 0x4Fu}, std::pair{5u, 0x2000Cu}));
}

TEST_F(Sync, AFailedOpenSaysWhyAndLeavesNothing)
{
   EXPECT_EQ(STATUS_OF(syncOpen({.species = iSync::kEventGate, .flags = kSyncNamed}, status)), kStatusInvalidObject);
   EXPECT_EQ(STATUS_OF(iSync_openMutex(kSyncNamed, nullptr, nullptr, status)), kStatusInvalidObject);
   EXPECT_EQ(STATUS_OF(iSync_openExisting(nullptr, status)), kStatusInvalidObject);
   // A status that already holds an error makes the open answer null and stays as it was, so a
   // chain of calls keeps its first error.
   EXPECT_EQ(statusOf([](i32* status) { EXPECT_EQ(syncOpen({.species = iSync::kMutex}, status), nullptr); }, -1), -1);

   struct tCase {
      iSync::tParam param;
      // How many semaphores a successful open creates. Were it set too high, the last planned
      // failure would not strike and the open would succeed.
      u32 semaphores;
   };
   for (auto [param, semaphores] : {tCase{{.species = iSync::kSemaphore}, 1},
                                    {{.species = iSync::kRWLock}, 2},
                                    {{.species = iSync::kEventGate}, 2},
                                    {{.species = iSync::kEventGate, .flags = kSyncNamed, .name = "gate"}, 3}}) {
      // Fails each creation in turn, so that every partly built state is left once. A named gate
      // makes three, so it is opened three times, failing at the first, second and third.
      for (u32 nth = 1; nth <= semaphores; ++nth) {
         i32 status = 0;
         nSim::failCall(nSim::kSemCreate, nth);
         EXPECT_EQ(syncOpen(param, &status), nullptr);
         EXPECT_EQ(status, kStatusOSError);
      }
   }
}

TEST_F(Sync, AnOpenWithoutMemoryLeavesNothing)
{
   for (auto param : {iSync::tParam{.species = iSync::kRWLock},
                      {.species = iSync::kEventGate, .flags = kSyncNamed, .name = "gate"}}) {
      underAllocationFailures([&](tAllocationFault& fault) {
         i32 status = 0;
         // Closes whatever the open returned, so a round in which it succeeds leaves no object
         // behind, and one in which it fails passes null.
         fault.during([&] { syncClose(syncOpen(param, &status)); });
         EXPECT_THAT(status, testing::AnyOf(0, kStatusNotSupported, kStatusMemoryFull));
         // An error counts as correct only if an allocation was really made to fail.
         EXPECT_TRUE(status == 0 || fault.struck());
      });
   }
}

TEST_F(Sync, AnObjectLivesUntilItsLastClose)
{
   auto const before = nSim::leftovers();
   iSync* const mutex = iSync_openMutex(kSyncRecursive, nullptr, nullptr, nullptr);
   iSync::tKernelToken token;
   EXPECT_EQ(iSync_getKernelToken(mutex, &token, nullptr)->flags, kSyncRecursive);
   // Opening by token and opening the existing object both answer the same pointer, and each
   // counts as one more opening. With the first that makes three, so three closes are due.
   EXPECT_EQ(iSync_openMutex(0, nullptr, &token, nullptr), mutex);
   EXPECT_EQ(iSync_openExisting(mutex, nullptr), mutex);

   i32 failed = -1;
   // A close does its work even when the status already holds an error; otherwise the third close
   // below would not be the last one.
   iSync_close(mutex, &failed);
   iSync_close(mutex, nullptr);
   EXPECT_NE(nSim::leftovers(), before);
   iSync_close(mutex, &failed);
   EXPECT_EQ(nSim::leftovers(), before);
}

TEST_F(Sync, OptionalOperationsAreRefused)
{
   tOpenSync const mutex{{.species = iSync::kMutex}, nullptr};
   tOpenSync const event{{.species = iSync::kEventAuto, .initialValue = 1}, nullptr};
   tOpenSync const lock{{.species = iSync::kRWLock}, nullptr};

   EXPECT_EQ(STATUS_OF(mutex->acquire(iSync::kAcquireDefault, kNoWait, status)), kStatusNotSupported);
   EXPECT_EQ(STATUS_OF(iSync_setEventState(mutex, 1, status)), kStatusNotSupported);
   EXPECT_EQ(STATUS_OF(event->set(iSync::tAttribute(1), 1, status)), kStatusNotSupported);
   // The refused acquire must not use up the initial signal, since the next line takes that signal
   // and expects success.
   EXPECT_EQ(STATUS_OF(event->acquire(iSync::tAcquireAttr(3), kNoWait, status)), kStatusNotSupported);
   EXPECT_EQ(STATUS_OF(event->acquire(iSync::tAcquireAttr(2), kNoWait, status)), 0);
   EXPECT_EQ(STATUS_OF(lock->acquire(iSync::tAcquireAttr(0x30), kNoWait, status)), kStatusNotSupported);
   EXPECT_EQ(STATUS_OF(EXPECT_EQ(lock->get(iSync::kKernelToken, status).object, 0u)), kStatusNotSupported);
}

TEST_F(Sync, AMutexNestsBelongsToItsOwnerAndInheritsPriority)
{
   tOpenSync const mutex{{.species = iSync::kMutex}, nullptr};
   // The mutex is taken twice by this task, so it is free for others only after two releases that
   // count.
   EXPECT_EQ(iSync_acquire(mutex, kWaitForever, nullptr), 1u);
   EXPECT_EQ(tryAcquire(mutex), 0);

   // The urgent task runs at once: its attempt to take the mutex times out, its release fails
   // because it is not the owner, and then it blocks on the scoped lock. That wait is what lifts
   // this task's priority to 50.
   tBackgroundTask other{[&] {
                            EXPECT_EQ(tryAcquire(mutex), kStatusTimeout);
                            EXPECT_EQ(STATUS_OF(mutex->release(status)), kStatusOSError);
                            tScopedLock held{mutex};
                         },
                         kUrgent};
   int priority = 0;
   nVx::taskPriorityGet(0, &priority);
   EXPECT_EQ(priority, kUrgent);

   i32 failed = -1;
   // With an error already in the status, release does nothing, unlike close. Of the three
   // releases here only the last two count, so the other task still waits after the second and
   // gets the mutex with the third.
   mutex->release(&failed);
   mutex->release();
   EXPECT_FALSE(other.done());
   iSync_release(mutex, nullptr);
   EXPECT_TRUE(other.done());
}

TEST_F(Sync, ASemaphoreCountsPastItsMaximumAndIsSharedByName)
{
   iSync* const first = iSync_openSemaphore(kSyncNamed, 1, 2, "slots", nullptr, nullptr);
   // The name finds the existing semaphore, so the 9s have no effect. The count is 1 from the
   // first open plus two releases, hence 3, past the maximum of 2: three takes succeed and the
   // fourth times out.
   iSync* const second = iSync_openSemaphore(kSyncNamed, 9, 9, "slots", nullptr, nullptr);
   first->release();
   inInterrupt([&] { first->release(); });
   syncClose(first);

   for (i32 expected : {kStatusSuccess, kStatusSuccess, kStatusSuccess, kStatusTimeout})
      EXPECT_EQ(tryAcquire(second), expected);
   syncClose(second);
}

TEST_F(Sync, AnAutoResetEventKeepsOneSignal)
{
   // Any nonzero initial value means one signal, not a count: after 7 and a further set, only one
   // take succeeds.
   iSync* const event = iSync_openEventAuto(0, 7, nullptr, nullptr, nullptr);
   inInterrupt([&] { EXPECT_EQ(STATUS_OF(iSync_setEventState(event, 1, status)), 0); });
   EXPECT_EQ(tryAcquire(event), 0);
   EXPECT_EQ(tryAcquire(event), kStatusTimeout);

   event->release();
   // Clearing an event that is already clear succeeds too.
   EXPECT_EQ(STATUS_OF(iSync_setEventState(event, 0, status); iSync_setEventState(event, 0, status)), 0);
   EXPECT_EQ(tryAcquire(event), kStatusTimeout);

   // A take that fails for another reason than time must be told apart from a timeout.
   nSim::failCall(nSim::kSemTake);
   EXPECT_EQ(tryAcquire(event), kStatusOSError);
   syncClose(event);
}

TEST_F(Sync, AnAutoResetEventEmptiedElsewhereIsSetByTheNextRelease)
{
   // A take or a clear through another opening of a named event is one that the releasing object does not see.
   for (u32 flags : {u32{0}, kSyncNamed}) {
      iSync* const releaser = iSync_openEventAuto(flags, 0, "event", nullptr, nullptr);
      // Without a name both pointers are one object; with it they are two openings of one event,
      // and only then can the releaser miss what the other one does.
      iSync* const other =
         flags ? iSync_openEventAuto(flags, 0, "event", nullptr, nullptr) : iSync_openExisting(releaser, nullptr);
      for (iSync* emptier : {releaser, other}) {
         releaser->release();
         iSync_setEventState(emptier, 0, nullptr);
         releaser->release();
         EXPECT_EQ(tryAcquire(emptier), kStatusSuccess) << "flags " << flags;
         EXPECT_EQ(tryAcquire(emptier), kStatusTimeout) << "flags " << flags;
      }
      // The second round is the telling one: the first signal was taken through the other opening,
      // and the release must still set the event again.
      for (int round = 0; round < 2; ++round) {
         releaser->release();
         EXPECT_EQ(tryAcquire(other), kStatusSuccess) << "flags " << flags << ", round " << round;
      }
      syncClose(other);
      syncClose(releaser);
   }
}

TEST_F(Sync, AnAutoResetEventLosesNoReleaseToATakerThatComesAndGoes)
{
   constexpr int kLazy = 200, kRounds = 24;
   underSeeds(30, [] {
      for (int takerPriority : {kUrgent, kLazy}) {
         tOpenSync const event{{.species = iSync::kEventAuto}, nullptr};
         tOpenSync const taken{{.species = iSync::kEventAuto}, nullptr};
         // The two priorities change when the taker gets to wait: at 50 it runs the moment it is
         // released, at 200 it gives way to more urgent tasks.
         tBackgroundTask taker{[&] {
                                  for (int round = 0; round < kRounds; ++round) {
                                     EXPECT_EQ(event->acquire(kWaitForever), 1u);
                                     taken->release();
                                  }
                               },
                               takerPriority};
         for (int round = 0; round < kRounds; ++round) {
            // Odd rounds release from an interrupt, even ones from the task. Waiting for the
            // answer each time keeps at most one signal under way, so a lost release shows as a
            // wait that never ends, and a surplus one as a final take that succeeds.
            if (round % 2) {
               nSim::interruptAfter({}, [&] { event->release(); });
            } else {
               event->release();
            }
            EXPECT_EQ(taken->acquire(kWaitForever), 1u);
         }
         taker.join();
         EXPECT_EQ(tryAcquire(event), kStatusTimeout);
      }
   });
}

TEST_F(Sync, TimeoutsAreCutToWholeTicksButNeverToNone)
{
   struct tCase {
      nSim::tDuration tick;
      u32 timeoutMs;
      std::int64_t ticks;
   };
   // With a tick of about 16.7 ms, 49 ms is 2.94 ticks and is cut to 2, while 1 ms would be cut to
   // 0 and is raised to 1. At 125 us, 536,870,912 ms is exactly 2^32 ticks, which would wrap to 0
   // in 32 bits and is held at 0x7FFFFFFF.
   for (auto [tick, timeoutMs, ticks] :
        {tCase{16'666'666ns, 1, 1}, {16'666'666ns, 49, 2}, {16'666'666ns, 100, 6}, {125us, 536'870'912, 0x7FFFFFFF}}) {
      for (auto species : {iSync::kEventAuto, iSync::kEventGate}) {
         reboot({.tick = tick});
         tOpenSync const event{{.species = species}, nullptr};
         auto const firstTick = nSim::now() / tick;
         EXPECT_EQ(STATUS_OF(event->acquire(timeoutMs, status)), kStatusTimeout);
         EXPECT_EQ(nSim::now() / tick - firstTick, ticks) << timeoutMs << " ms";
      }
   }
}

TEST_F(Sync, BoundedWaitsWorkWithoutAKnownTick)
{
   detachAndAudit();
   // Armed between detach and attach, so that the clock's resolution is already unavailable when
   // the module starts.
   nSim::failCall(nSim::kClockResolution, 1, nSim::tRepeat::kFromThenOn);
   ASSERT_TRUE(machine.attach());

   tOpenSync const event{{.species = iSync::kEventAuto}, nullptr};
   EXPECT_GT(timeTakenBy([&] { EXPECT_EQ(STATUS_OF(event->acquire(20, status)), kStatusTimeout); }), 19ms);
}

TEST_F(Sync, AGateStaysOpenUntilItIsClosed)
{
   for (u32 flags : {u32{0}, kSyncNamed}) {
      iSync* const gate = iSync_openEventGate(flags, 5, "gate", nullptr, nullptr);
      for (u32 state : {0, 1, 1, 0, 0}) {
         // Opens the gate before each close, so that the close has something to undo. The repeated
         // states also check setting an open gate again.
         if (state == 0) gate->set(iSync::kEventState, 1);
         iSync_setEventState(gate, state, nullptr);
         EXPECT_EQ(tryAcquire(gate), state ? 0 : kStatusTimeout);
         // The second try shows that passing an open gate does not use it up.
         EXPECT_EQ(tryAcquire(gate), state ? 0 : kStatusTimeout);
      }

      nSim::failCall(nSim::kTaskLock);
      EXPECT_EQ(STATUS_OF(gate->acquire(kWaitForever, status)), kStatusOSError);
      // The join returns only if another task can still release the gate after the failed acquire.
      tBackgroundTask{[&] { gate->release(); }}.join();
      syncClose(gate);
   }
}

TEST_F(Sync, APulseOfANamedGateFreesAllItsWaiters)
{
   underSeeds(20, [] {
      iSync::tParam const param{.species = iSync::kEventGate, .flags = kSyncNamed, .name = "gate"};
      tOpenSync const first{param, nullptr};
      tOpenSync const second{param, nullptr};
      for (int round = 0; round < 3; ++round) {
         std::list<tBackgroundTask> waiters;
         for (int i = 0; i < 8; ++i) waiters.emplace_back([&] { EXPECT_EQ(first->acquire(kWaitForever), 1u); }, 97 + i);
         // Lets all eight waiters block first, so that none can pass by arriving while the gate is
         // open.
         nSim::settle();
         for (auto& waiter : waiters) EXPECT_FALSE(waiter.done());

         // The gate is closed again right after it opens, through another opening than the waiters
         // use. They must be freed by the pulse itself, not by finding the gate open once they
         // run.
         second->release();
         second->set(iSync::kEventState, 0);
         waiters.clear();
         EXPECT_EQ(tryAcquire(first), kStatusTimeout);
      }
   });
}

TEST_F(Sync, AGateThatOpensAsAWaiterArrivesLetsItThrough)
{
   // The seeds vary whether the release comes before, during or after the start of the wait; in
   // each case the acquire must succeed within its second.
   underSeeds(60, [] {
      tOpenSync const gate{{.species = iSync::kEventGate}, nullptr};
      tBackgroundTask opener{[&] { gate->release(); }};
      EXPECT_EQ(gate->acquire(1000), 1u);
   });
}

TEST_F(Sync, TheInterruptLevelLockKeepsOutTasksAndHandlers)
{
   iSync* const lock = iSync_openIsrLock(kSyncInterruptSafe, nullptr, nullptr, nullptr);
   tOpenSync const go{{.species = iSync::kEventAuto}, nullptr};
   tBackgroundTask urgent{[&] { go->acquire(kWaitForever); }, kUrgent};
   bool handled = false;
   {
      tScopedLock held{lock};
      nSim::interruptAfter({}, [&] {
         // In a handler the lock must not call the platform's task lock, so the count of such
         // calls has to stay the same.
         auto const taskLocks = nSim::callCount(nSim::kTaskLock);
         handled = tScopedLock{lock}.isHeld();
         EXPECT_EQ(nSim::callCount(nSim::kTaskLock), taskLocks);
      });
      // Readies the urgent task while the lock is held. Neither it nor the handler may run before
      // the scope ends, and both have run right after it.
      go->release();
      EXPECT_FALSE(handled || urgent.done());
   }
   EXPECT_TRUE(handled && urgent.done());

   nSim::failCall(nSim::kTaskLock);
   EXPECT_EQ(tryAcquire(lock), kStatusOSError);
   syncClose(lock);
}

TEST_F(Sync, TheKernelTokenIsNotWrittenThroughANullPointer)
{
   tOpenSync const mutex{{.species = iSync::kMutex}, nullptr};
   for (iSync* sync : {static_cast<iSync*>(mutex), static_cast<iSync*>(nullptr)}) {
      EXPECT_EQ(STATUS_OF(EXPECT_EQ(iSync_getKernelToken(sync, nullptr, status), nullptr)), kStatusInvalidObject);
   }

   // Filled with ones, so that the clearing on failure can be seen.
   iSync::tKernelToken token{.object = 1, .flags = 1};
   EXPECT_EQ(STATUS_OF(EXPECT_EQ(iSync_getKernelToken(nullptr, &token, status), &token)), kStatusInvalidObject);
   EXPECT_EQ(token.object, 0u);
}

TEST_F(Sync, PlainFunctionsDoNothingAfterAFailedOpen)
{
   i32 status = 0;
   iSync* const lock = iSync_openIsrLock(kSyncNamed, "lock", nullptr, &status);
   // The open left null behind, and the later calls accept it. They keep the first error,
   // kStatusNotSupported, and do not replace it with one about the null object.
   EXPECT_EQ(iSync_acquire(lock, kWaitForever, &status), 0u);
   iSync_release(lock, &status);
   iSync_close(lock, &status);
   EXPECT_EQ(status, kStatusNotSupported);
}

TEST(AtomicCounter, WrapsAndAnswersTheOldValueFromPostForms)
{
   // Declared volatile to check that the operators can be used on such an object as well.
   tSyncAtomicU32 volatile unsignedCounter{0xFFFFFFFF};
   EXPECT_EQ((++unsignedCounter).value(), 0u);
   EXPECT_EQ(unsignedCounter--.value(), 0u);
   EXPECT_EQ(unsignedCounter.value(), 0xFFFFFFFF);

   // Overflow of a plain signed integer is undefined in C++; the counter instead wraps from
   // 0x7FFFFFFF to INT32_MIN, while the copy keeps the value from before the increment.
   tSyncAtomicI32 signedCounter{0x7FFFFFFF};
   tSyncAtomicI32 copy = signedCounter++;
   EXPECT_EQ(copy.value(), 0x7FFFFFFF);
   copy = signedCounter;
   EXPECT_EQ(copy.value(), INT32_MIN);
}

} // namespace
