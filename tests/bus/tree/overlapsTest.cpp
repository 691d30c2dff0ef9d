// Requests of several tasks for overlapping parts of the tree, checked against a plain model of each serial order.
#include "bus/tree/tRequestModel.h"

#include <random>
#include <ranges>

namespace {

// Checks overlapping requests without depending on which task wins a race: runRound records what
// each task was told and how the family ended, and isSerial accepts the round as soon as one
// serial order explains both.
class Overlaps : public tTreeTest {
protected:
   // Three tasks of three requests can interleave in 9! / (3! * 3! * 3!) = 1680 ways, the most
   // that isSerial may have to try. Raising either constant makes that number grow steeply.
   static constexpr std::size_t kTasks = 3;
   static constexpr std::size_t kRequestsEach = 3;

   using tPlan = std::array<std::array<tRequest, kRequestsEach>, kTasks>;
   using tOutcomes = std::array<std::array<tOutcome, kRequestsEach>, kTasks>;

   /// Draws the requests of each task, runs the tasks at once on a new family, and compares. Observers and tasks
   /// pause at random, so that the requests overlap.
   void runRound(tListener& listener, u32 round, std::uint32_t drawSeed)
   {
      std::mt19937 draw{drawSeed};
      tPlan plan;
      // The plan is drawn before a task starts, so it depends on drawSeed alone. Braces evaluate
      // their values from left to right, which fixes the order of the three draws.
      for (auto& requests : plan)
         for (tRequest& request : requests)
            request = {tVerb(draw() % std::size(kVerbNames)), draw() % kDevices, u32(3 + draw() % 2)};
      SCOPED_TRACE("draw seed " + std::to_string(drawSeed) + ": " + describe(plan));

      tFamily const family{round};
      listener.heard();
      listener.eventReaction = [&](u32 event, iDevice* device) {
         pause(draw);
         return agrees(event, family.indexOf(device));
      };

      tOutcomes outcomes;
      {
         // Leaving this block destroys the tasks, which waits for them to end, so outcomes is
         // complete when it is read below. Each task writes only its own row.
         std::array<std::optional<nSim::tBackgroundTask>, kTasks> tasks;
         for (std::size_t task = 0; task < kTasks; ++task)
            tasks[task].emplace([&, task] {
               for (std::size_t i = 0; i < kRequestsEach; ++i) {
                  pause(draw);
                  outcomes[task][i] = perform(plan[task][i], family[plan[task][i].device]);
               }
            });
      }
      // The listener outlives this round, while the reaction refers to the local draw and family
      // and must not be called after they are gone.
      listener.eventReaction = nullptr;

      std::array<tState, kDevices> const ending = family.states(listener.heard());
      if (!isSerial(plan, outcomes, ending, tModel{}, {}))
         ADD_FAILURE() << "No serial order gives what the tasks were told and the family ended as:\n"
                       << describe(outcomes) << describeStates(ending);
   }

   static void pause(std::mt19937& draw)
   {
      constexpr nSim::tDuration kPauses[] = {0ms, 0ms, 1ms, 4ms};
      if (nSim::tDuration const pause = kPauses[draw() % std::size(kPauses)]; pause != 0ms) nSim::sleepFor(pause);
   }

   /// Tries every order of the tasks' requests that keeps each task's own order.
   static bool isSerial(tPlan const& plan, tOutcomes const& outcomes, std::array<tState, kDevices> const& ending,
                        tModel const& model, std::array<std::size_t, kTasks> done)
   {
      // done counts the replayed requests of each task. With done = {1, 0, 3} the loop tries the
      // second request of task 0 and the first of task 1, and skips task 2. Each try works on a
      // copy of the model, so a dead end leaves nothing to undo.
      bool finished = true;
      for (std::size_t task = 0; task < kTasks; ++task) {
         if (done[task] == kRequestsEach) continue;
         finished = false;

         tModel next = model;
         if (next.apply(plan[task][done[task]]) != outcomes[task][done[task]]) continue;
         // What a device has heard only grows, so at each step it must be a prefix of what the
         // device had heard in the end. If a device ended with A and then B, an order that lets it
         // hear B first is dropped here with all its continuations.
         if (!std::ranges::all_of(std::views::iota(std::size_t{0}, kDevices), [&](std::size_t device) {
                return ending[device].heard.starts_with(next[device].heard);
             }))
            continue;

         std::array<std::size_t, kTasks> further = done;
         ++further[task];
         if (isSerial(plan, outcomes, ending, next, further)) return true;
      }
      // Replaying every request is not enough: the prefix test also lets through an order in which
      // a device heard too little, so the full states are compared at the end.
      return finished && model.states() == ending;
   }

   static std::string describe(tPlan const& plan)
   {
      std::string text;
      for (std::size_t task = 0; task < kTasks; ++task) {
         text += "\n  task " + std::to_string(task) + ':';
         for (tRequest const& request : plan[task]) text += ' ' + describeRequest(request) + ',';
      }
      return text;
   }

   static std::string describe(tOutcomes const& outcomes)
   {
      std::string text;
      for (std::size_t task = 0; task < kTasks; ++task) {
         text += "  task " + std::to_string(task) + " was told:";
         for (tOutcome const& outcome : outcomes[task]) text += ' ' + describeOutcome(outcome) + ',';
         text += '\n';
      }
      return text;
   }
};

TEST_F(Overlaps, AChildsStopIsQueriedOnlyOnceTheCancelOfItsParentsHasBeenTold)
{
   tListener listener{kEventConfirmStop, kEventCancelStop};
   ASSERT_TRUE(tree().queryDeviceObjectForStop(p, nullptr));
   listener.heard();

   // The other task asks while the observers of P run without the tree lock.
   std::optional<nSim::tBackgroundTask> asker;
   i32 asked = kStatusSuccess;
   bool answer = false;
   listener.reaction = [&](iDevice* device, i32*) {
      if (device == p && !asker) {
         asker.emplace([&] { answer = tree().queryDeviceObjectForStop(q, &asked); });
         // The sleep lets the other task reach its query while the cancel is still at P. If that
         // query did not wait, 33:Q would be heard before 35:Q.
         nSim::sleepFor(1s);
      }
      return true;
   };
   i32 status = kStatusSuccess;
   tree().cancelDeviceStop(p, &status);
   asker.reset();

   EXPECT_EQ(listener.heard(), "35:P 35:R 35:Q 33:Q");
   EXPECT_TRUE(answer);
   EXPECT_THAT((std::array{status, asked}), testing::Each(kStatusSuccess));
   for (auto [device, phase] : {std::pair{p, kStopNotQueried}, {q, kStopQueried}, {r, kStopNotQueried}})
      EXPECT_EQ(tDevice::from(device)->_getAttribute64Bit(kDevStopState, nullptr).high, u32(phase)) << nameOf(device);
}

TEST_F(Overlaps, ADeviceGoesInAgainOnlyOnceItsRemovalHasBeenTold)
{
   tListener listener{kEventRemoved, kEventStopped, kEventStarted};
   std::optional<nSim::tBackgroundTask> inserter;
   i32 insertion = kStatusTimeout;
   listener.reaction = [&](iDevice*, i32*) {
      if (!inserter) {
         inserter.emplace([&] { insertion = insert(q); });
         // The removal tells 1:Q first and 34:Q later. An insertion let in during this sleep would
         // put 32:Q between them.
         nSim::sleepFor(1s);
      }
      return true;
   };
   EXPECT_EQ(takeOut(q), kStatusSuccess);
   inserter.reset();

   EXPECT_EQ(insertion, kStatusSuccess);
   EXPECT_EQ(listener.heard(), "1:Q 34:Q 32:Q");
   EXPECT_TRUE(isInTree(q));
}

/// Such a request could end only after the one whose observer waits for it.
TEST_F(Overlaps, AnObserverThatAsksForTheDevicesOfItsOwnRequestIsRefusedAtOnce)
{
   iDevice* const s = newDevice("S", 1);
   struct tCase {
      u32 event;
      iDevice* device;
      std::function<void()> raise;
      std::function<i32()> ask;
      i32 expected;
   };
   // The rows share one tree and build on each other: row 2 cancels the stop that the rows before
   // it queried, and row 4 puts back the Q that row 3 took out. The last row succeeds because
   // inserting S does not claim its sibling R.
   tCase const cases[] = {
      {kEventConfirmStop, q, [&] { tree().queryDeviceObjectForStop(p, nullptr); },
       [&] { return STATUS_OF(tree().queryDeviceObjectForStop(p, status)); }, kStatusInUse},
      {kEventConfirmStop, q, [&] { tree().queryDeviceObjectForStop(p, nullptr); },
       [&] { return STATUS_OF(tree().suspendDeviceObject(r, 3, status)); }, kStatusInUse},
      {kEventCancelStop, p, [&] { tree().cancelDeviceStop(p, nullptr); }, [&] { return takeOut(q); }, kStatusInUse},
      {kEventRemoved, q, [&] { takeOut(q); }, [&] { return insert(q); }, kStatusInUse},
      {kEventStarted, q, [&] { insert(q); },
       [&] { return STATUS_OF(tree().queryDeviceObjectForSuspend(p, 3, status)); }, kStatusInUse},
      {kEventStarted, s, [&] { insert(s); }, [&] { return STATUS_OF(tree().suspendDeviceObject(r, 3, status)); },
       kStatusSuccess},
   };

   tListener listener{kEventConfirmStop, kEventCancelStop, kEventRemoved, kEventStarted};
   for (std::size_t row = 0; row < std::size(cases); ++row) {
      tCase const& test = cases[row];
      i32 outcome = kStatusTimeout;
      listener.eventReaction = [&](u32 event, iDevice* device) {
         if (event == test.event && device == test.device && outcome == kStatusTimeout) outcome = test.ask();
         return true;
      };
      test.raise();
      EXPECT_EQ(outcome, test.expected) << "row " << row;
   }
   // Q was taken out and put back, and S came after it, so both now stand behind R in the walk.
   EXPECT_EQ(wholeTree(), "R Q S P pci sim 802 root");
   EXPECT_EQ(tDevice::from(r)->_getAttribute64Bit(kDevPowerState, nullptr).high, u32(kPowerSuspended));
}

TEST_F(Overlaps, TwoObserversThatAskForTheDevicesOfEachOthersRequestsDoNotWaitForEachOther)
{
   iDevice* const x = inserted(newDevice("X"));
   tListener listener{kEventConfirmStop, kEventCancelStop};
   ASSERT_TRUE(tree().queryDeviceObjectForStop(p, nullptr));
   listener.heard();

   // While the observers of P hear the cancel, nothing holds Q but the cancel's claim. The other task's observer of X
   // waits for that, and this one then asks for X.
   std::optional<nSim::tBackgroundTask> other;
   i32 fromP = kStatusSuccess, fromX = kStatusSuccess;
   listener.eventReaction = [&](u32 event, iDevice* device) {
      if (event == kEventCancelStop && device == p) {
         other.emplace([&] { tree().queryDeviceObjectForStop(x, nullptr); });
         nSim::sleepFor(10ms);
         // X belongs to the query of the other task, whose observer waits for this cancel. Waiting
         // for X here would close the circle, so the request is refused, the cancel goes on to R
         // and Q, and the other observer then gets Q.
         fromP = STATUS_OF(tree().suspendDeviceObject(x, 3, status));
      }
      if (device == x) fromX = STATUS_OF(tree().suspendDeviceObject(q, 3, status));
      return true;
   };
   tree().cancelDeviceStop(p, nullptr);
   other.reset();

   EXPECT_EQ(fromP, kStatusInUse);
   EXPECT_EQ(fromX, kStatusSuccess);
   EXPECT_EQ(listener.heard(), "35:P 33:X 35:R 35:Q");
   EXPECT_EQ(tDevice::from(q)->_getAttribute64Bit(kDevPowerState, nullptr).high, u32(kPowerSuspended));
}

TEST_F(Overlaps, EndAsSomeSerialOrderOfTheRequestsWould)
{
   constexpr u32 kRounds = 20;
   // drawSeed counts on across the runs, so each gets new plans: while all pass, the first run
   // draws with 1 to 20 and the second with 21 to 40.
   std::uint32_t drawSeed = 1;
   underSeeds(8, [&] {
      tListener listener{kRequestEvents};
      for (u32 round = 0; round < kRounds && !HasFailure(); ++round) runRound(listener, round, drawSeed++);
   });
}

} // namespace
