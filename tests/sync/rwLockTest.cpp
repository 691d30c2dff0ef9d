/*
 * Checks the reader-writer form of `iSync`: sharing among readers, exclusion by writers, and a
 * state that stays correct after timeouts and refused releases. Most cases probe the lock with
 * acquires that do not wait, and the last two let background tasks compete for it.
 */
#include "os/tBackgroundTask.h"
#include "support/statusOf.h"
#include "support/tModuleTest.h"
#include "sync/tOpenSync.h"

#include <qvzor/thread.h>

#include <list>

using nSim::tBackgroundTask;

namespace {

using RWLock = tModuleTest;

constexpr iSync::tParam kParam{.species = iSync::kRWLock};

i32 acquire(iSync* lock, iSync::tAcquireAttr attribute, u32 timeoutMs = kNoWait)
{
   return STATUS_OF(lock->acquire(attribute, timeoutMs, status));
}

TEST_F(RWLock, ReadersPassAWaitingWriter)
{
   tOpenSync const lock{kParam, nullptr};
   EXPECT_EQ(acquire(lock, iSync::kAcquireShared), 0);
   tBackgroundTask writer{[&] { tScopedLock held{lock}; }, 50};
   // A second reader gets in although the writer is already waiting. The writer must then stay
   // blocked until both readers have released.
   EXPECT_EQ(acquire(lock, iSync::kAcquireShared), 0);

   lock->release();
   EXPECT_FALSE(writer.done());
   // A release must take effect even when the status it is given already holds a failure;
   // otherwise the writer would never finish.
   i32 failed = -1;
   lock->release(&failed);
   EXPECT_TRUE(writer.done());
}

TEST_F(RWLock, AReaderThatTimesOutIsNotCounted)
{
   tOpenSync const lock{kParam, nullptr};
   EXPECT_EQ(acquire(lock, iSync::kAcquireExclusive), 0);
   EXPECT_EQ(acquire(lock, iSync::kAcquireShared, 5), kStatusTimeout);
   lock->release();

   // Had the reader that timed out stayed in the count, the single release below would not free
   // the lock and the last acquire would time out.
   EXPECT_EQ(acquire(lock, iSync::kAcquireShared), 0);
   EXPECT_EQ(acquire(lock, iSync::kAcquireExclusive), kStatusTimeout);
   lock->release();
   EXPECT_EQ(acquire(lock, iSync::kAcquireExclusive), 0);
}

TEST_F(RWLock, AReleaseOfAFreeLockIsRefused)
{
   tOpenSync const lock{kParam, nullptr};
   for (auto attribute : {iSync::kAcquireShared, iSync::kAcquireExclusive, iSync::kAcquireDefault}) {
      // Refusal at the start of each round also shows that the round before left the lock entirely
      // free.
      EXPECT_EQ(STATUS_OF(lock->release(status)), kStatusNotSupported);
      EXPECT_EQ(acquire(lock, attribute), 0);
      EXPECT_EQ(STATUS_OF(lock->release(status)), 0);
   }
}

TEST_F(RWLock, ExcludesAfterManyTimeouts)
{
   tOpenSync const lock{kParam, nullptr};
   lock->acquire(iSync::kAcquireShared, kNoWait, nullptr);
   for (int i = 0; i < 1000; ++i) ASSERT_EQ(acquire(lock, iSync::kAcquireExclusive, 1), kStatusTimeout);
   lock->release();

   u32 total = 0;
   std::list<tBackgroundTask> writers;
   for (int i = 0; i < 4; ++i) {
      writers.emplace_back([&] {
         for (int n = 0; n < 10'000; ++n) {
            tScopedLock held{lock};
            // Reading, sometimes yielding, then writing back loses an update if two writers are
            // ever inside together, which leaves the total below 40,000.
            u32 const seen = total;
            if (n % 16 == 0) tThreadUtility::yield();
            total = seen + 1;
         }
      });
   }
   // The check relies on the tasks' destructors waiting for them to finish.
   writers.clear();
   EXPECT_EQ(total, 40'000u);
}

TEST_F(RWLock, WritersAreAloneAmongImpatientTasks)
{
   underSeeds(25, [] {
      tOpenSync const lock{kParam, nullptr};
      int readers = 0;
      int writers = 0;
      std::list<tBackgroundTask> tasks;
      for (u32 task = 0; task < 6; ++task) {
         tasks.emplace_back([&, task] {
            bool const writes = task % 2;
            for (u32 n = 0; n < 20; ++n) {
               // Timeouts cycle through 0, 1 and 2 ms and then no limit, so some attempts give up
               // while others are queued.
               u32 const timeoutMs = n % 4 == 3 ? kWaitForever : n % 4;
               if (acquire(lock, writes ? iSync::kAcquireExclusive : iSync::kAcquireShared, timeoutMs) != 0) continue;

               ++(writes ? writers : readers);
               // Holds the lock for 0 to 2 ticks, varying by task and round, so that the others
               // run into it.
               nVx::taskDelay(int((n + task) % 3));
               EXPECT_TRUE(writes ? writers == 1 && readers == 0 : writers == 0);
               --(writes ? writers : readers);
               EXPECT_EQ(STATUS_OF(lock->release(status)), 0);
            }
         });
      }
   });
}

} // namespace
