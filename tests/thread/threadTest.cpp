/*
 * Starts threads through the C++ and the plain C interface on a simulated system whose time, tasks
 * and failing calls the tests control through nSim. A tBody is both the thread's work and its
 * launcher: start hands the factory a pointer to the body, threadMain runs the stored function,
 * and join brings back its 7. The handles are owned by a tController, whose end destroys the
 * controller but does not stop the thread. A body therefore has to stay alive until its thread has
 * finished, by a join or by a long enough simulated sleep.
 */
#include "os/tBackgroundTask.h"
#include "support/simulatedTime.h"
#include "support/statusOf.h"
#include "support/tModuleTest.h"
#include "sync/tOpenSync.h"
#include "thread/zorThread.h"

#include <qvzor/thread.h>

#include <gmock/gmock.h>

#include <list>

using namespace std::chrono_literals;
using enum iThreadController::tPriority;

namespace {

using Thread = tModuleTest;

// Gives a handle back through the factory instead of delete, so a temporary such as current() is
// cleaned up at the end of its full expression.
struct tDestroyController {
   void operator()(iThreadController* controller) const { tThreadControllerFactory_destroy(controller, nullptr); }
};
using tController = std::unique_ptr<iThreadController, tDestroyController>;

struct tBody : iThread {
   explicit tBody(std::function<void()> toRun = [] {}) : work{std::move(toRun)} {}

   u32 threadMain(iThreadController*) override
   {
      work();
      return 7;
   }

   // The caller owns the result. Dropping it at once leaves the thread running detached, still
   // using this body.
   tController start(iThreadController::tPriority priority = kPriorityNormal)
   {
      return tController{tThreadControllerFactory::create({.thread = this, .priority = priority})};
   }

   std::function<void()> work;
};

tController current() { return tController{tThreadControllerFactory_createCurrent(nullptr)}; }

TEST_F(Thread, APlainThreadFindsItsDataAndIsJoinedTwice)
{
   // Captures nothing, so it converts to the function pointer that the plain factory takes; its
   // data arrives through the void pointer instead.
   auto const body = [](void* data, iThreadController* self) -> u32 {
      EXPECT_EQ(iThreadController_getThreadData(current().get(), nullptr), data);
      EXPECT_EQ(iThreadController_isThreadEqual(current().get(), self), 1u);
      // A thread that joined itself would wait for its own end, so the call has to fail instead of
      // blocking.
      EXPECT_EQ(STATUS_OF(self->join(status)), kStatusJoinFailed);
      return 0x1234;
   };
   int data = 0;
   tController const thread{tThreadControllerFactory_create(body, &data, 0, kPriorityLow, 0, nullptr)};
   EXPECT_EQ(iThreadController_isThreadEqual(thread.get(), current().get()), 0u);
   EXPECT_EQ(iThreadController_isThreadEqual(thread.get(), nullptr), 0u);

   char name[16];
   // The task is named after the address of its controller: 0x1234ab gives ZOR001234ab. Eight
   // digits need 12 bytes with the terminator, and snprintf would cut anything beyond 15
   // characters.
   std::snprintf(name, sizeof name, "ZOR%08lx", reinterpret_cast<uptr>(thread.get()));
   EXPECT_THAT(nSim::taskNames(), testing::ElementsAre(name));

   EXPECT_EQ(iThreadController_join(thread.get(), nullptr), 0x1234u);
   // The exit value has to outlast the first join, and so does the data pointer read below.
   EXPECT_EQ(iThreadController_join(thread.get(), nullptr), 0x1234u);
   EXPECT_EQ(iThreadController_getThreadData(thread.get(), nullptr), &data);
}

TEST_F(Thread, PrioritiesMapBothWays)
{
   // The long sleep keeps the task in existence while its priority is changed from outside.
   tBody body{[] { nSim::sleepFor(1s); }};
   tController const thread = body.start();
   auto const task = nVx::tTaskId(thread->getThreadId());

   // VxWorks counts the other way round, with 0 the most urgent and 255 the least, so rising
   // thread priorities map to falling task priorities.
   for (auto [priority, expected] : {std::pair{-2, 255}, {-1, 110}, {0, 100}, {1, 80}, {2, 6}}) {
      iThreadController_setPriority(thread.get(), iThreadController::tPriority(priority), nullptr);
      int taskPriority = 0;
      nVx::taskPriorityGet(task, &taskPriority);
      EXPECT_EQ(taskPriority, expected);
      EXPECT_EQ(thread->getPriority(), priority);
   }
   // Task priorities between the mapped ones still need an answer. Together with the table above
   // this gives 2 for 79, 1 from 80 to 99, 0 at 100, -1 from 101 to 110, and -2 from 111 on.
   for (auto [taskPriority, expected] :
        {std::pair{79, 2}, {90, 1}, {99, 1}, {101, -1}, {105, -1}, {111, -2}, {200, -2}}) {
      nVx::taskPrioritySet(task, taskPriority);
      EXPECT_EQ(iThreadController_getPriority(thread.get(), nullptr), expected);
   }
   EXPECT_EQ(STATUS_OF(thread->setPriority(iThreadController::tPriority(3), status)), kStatusInvalidValue);

   // Once joined, the thread has no task left to ask, so both calls report a system error and the
   // getter falls back to 0.
   thread->join();
   EXPECT_EQ(STATUS_OF(EXPECT_EQ(thread->getPriority(status), 0)), kStatusOSError);
   EXPECT_EQ(STATUS_OF(thread->setPriority(kPriorityHigh, status)), kStatusOSError);
}

TEST_F(Thread, ARefusedCreationLeavesNothing)
{
   // Fails the test if a refused creation runs the body after all.
   tBody body{[] { ADD_FAILURE(); }};
   auto const before = nSim::leftovers();
   auto const refusal = [](tThreadControllerFactory::tParam param) {
      return STATUS_OF(EXPECT_EQ(tThreadControllerFactory::create(param, status), nullptr));
   };
   EXPECT_EQ(refusal({}), kStatusInvalidObject);
   EXPECT_EQ(refusal({.thread = &body, .kind = 2}), kStatusThreadKindNotSupported);
   EXPECT_EQ(refusal({.thread = &body, .priority = iThreadController::tPriority(-3)}), kStatusInvalidValue);
   // Creation needs both a task and a semaphore. Failing them in turn checks that whichever was
   // obtained is given back.
   for (auto call : {nSim::kTaskSpawn, nSim::kSemCreate}) {
      nSim::failCall(call);
      EXPECT_EQ(refusal({.thread = &body}), kStatusOSError);
   }
   EXPECT_EQ(nSim::leftovers(), before);
}

TEST_F(Thread, ADetachedThreadRunsOnAndTakesItsRecordAlong)
{
   auto const before = nSim::leftovers();
   // Filled in by the thread itself but held by the test, so it can ask about the thread after
   // start's controller is gone.
   tController onlooker;
   tBody body{[&] {
      onlooker = current();
      nSim::sleepFor(10ms);
   }};
   // The returned controller dies at the semicolon, which detaches the thread. The body runs until
   // 10 ms, so the look at 5 ms finds it and the one at 15 ms does not.
   body.start();
   nSim::sleepFor(5ms);
   EXPECT_EQ(onlooker->getThread(), &body);

   nSim::sleepFor(10ms);
   EXPECT_EQ(STATUS_OF(EXPECT_EQ(onlooker->getThread(status), nullptr)), kStatusThreadNotFound);
   // The test's own task was not started as a thread, so looking it up fails in the same way.
   EXPECT_EQ(STATUS_OF(current()->getThread(status)), kStatusThreadNotFound);
   // The onlooker still exists here, so holding a controller must not keep the thread's record.
   EXPECT_EQ(nSim::leftovers(), before);
}

TEST_F(Thread, TheModuleCanBeUnloadedRightAfterAJoin)
{
   // The join may return only when the task is gone, because reload takes the module's code away
   // from under it. The priorities vary who runs last: a task less urgent than its joiner could
   // otherwise still be finishing.
   underSeeds(10, [&] {
      for (auto priority : {kPriorityLowest, kPriorityNormal, kPriorityHighest}) {
         tBody body;
         EXPECT_EQ(body.start(priority)->join(), 7u);
         EXPECT_THAT(nSim::taskNames(), testing::IsEmpty());
         reload();
      }
   });
}

TEST_F(Thread, ManyTasksStartFindAndJoinThreadsAtOnce)
{
   underSeeds(25, [] {
      // A list builds the tasks in place and does not move them as it grows.
      std::list<nSim::tBackgroundTask> starters;
      for (int i = 0; i < 4; ++i) {
         starters.emplace_back([] {
            // Four bodies are in use at once, so the lookup has to find the record of the calling
            // task and not just any record.
            tBody body{[&] { EXPECT_EQ(current()->getThread(), &body); }};
            for (int n = 0; n < 5; ++n) {
               tController const thread = body.start();
               // Two tasks wait for the same end and both must get 7. Declared after the
               // controller, the joiner is destroyed before it.
               nSim::tBackgroundTask secondJoiner{[&] { EXPECT_EQ(thread->join(), 7u); }};
               EXPECT_EQ(thread->join(), 7u);
            }
         });
      }
   });
}

TEST_F(Thread, SleepIsNeverShortAndNeverInAHandler)
{
   reboot({.tick = 16ms});
   // Covers no wait, a wait that is no multiple of the 16 ms tick, and the longest one, about 49.7
   // days. Up to four ticks may be added, so 20 ms may take from 20 to 84 ms.
   for (u32 milliseconds : {0u, 20u, 0xFFFFFFFFu}) {
      auto const taken = timeTakenBy([=] { tThreadUtility_sleep(milliseconds, nullptr); });
      EXPECT_GE(taken, milliseconds * 1ms);
      EXPECT_LE(taken, milliseconds * 1ms + 4 * 16ms);
   }
   // An interrupt handler must not block, so the request for a second has to return at once.
   inInterrupt([] { EXPECT_LT(timeTakenBy([] { tThreadUtility::sleep(1000); }), 1ms); });
}

TEST_F(Thread, SleepIsNotMovedBySettingTheTimeOfDay)
{
   for (auto const& change : kTimeOfDaySteps) {
      SCOPED_TRACE(describe(change));
      nSim::setTimeOfDay(change.start);
      // The clock is changed halfway through the sleep, when a wake-up time based on the time of
      // day would already be fixed.
      nSim::interruptAfter(50ms, [&] { setTimeOfDayBy(change.step); });
      auto const taken = timeTakenBy([] { tThreadUtility::sleep(100); });
      EXPECT_GE(taken, 100ms);
      EXPECT_LE(taken, 104ms);
   }
}

TEST_F(Thread, AMutexThatItsThreadStillHoldsAtTheEndStaysHeld)
{
   tOpenSync const mutex{{.species = iSync::kMutex}, nullptr};
   tBody body{[&] { mutex->acquire(kWaitForever); }};
   body.start()->join();
   EXPECT_THAT(nSim::takeProblems(), testing::ElementsAre(testing::EndsWith("ended while it held a mutex")));

   // The owner is gone, so nobody can release the mutex: acquiring runs into its timeout, and
   // releasing fails for a task that does not own it.
   EXPECT_EQ(STATUS_OF(mutex->acquire(10, status)), kStatusTimeout);
   EXPECT_EQ(STATUS_OF(mutex->release(status)), kStatusOSError);
}

TEST_F(Thread, YieldLetsAnEqualRun)
{
   nSim::tBackgroundTask equal{[] {}};
   // A negative status on entry makes the call do nothing, so the other task must not have run
   // until the second yield.
   i32 failed = -1;
   tThreadUtility_yield(nullptr, &failed);
   EXPECT_FALSE(equal.done());
   tThreadUtility_yield(nullptr, nullptr);
   EXPECT_TRUE(equal.done());
}

TEST_F(Thread, UnloadingFreesTheRecordOfAControllerThatWasNeverDestroyed)
{
   tBody body;
   // release gives up ownership, so the controller is joined but not destroyed.
   body.start().release()->join();
   machine.detach();
   machine.takeLeaks(); // The controller itself.
   EXPECT_THAT(nSim::leftovers(), testing::IsEmpty());
}

TEST_F(Thread, AFailedStartIsLogged)
{
   // Init has to start from a factory that is not set up. The last call then shows that a failed
   // init can be repeated.
   tThreadFactoryInternal::cleanup(nullptr);
   nSim::failCall(nSim::kSemCreate);
   EXPECT_EQ(tThreadFactoryInternal::init(nullptr), kStatusOSError);
   EXPECT_THAT(nSim::takeConsole(), testing::EndsWith("init: Failure creating thread list mutex. status=-50202\n"));
   EXPECT_EQ(tThreadFactoryInternal::init(nullptr), 0);
}

} // namespace
