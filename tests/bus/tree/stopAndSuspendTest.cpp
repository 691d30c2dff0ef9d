/*
 * Takes P and the devices below it through stop and suspend requests and checks two things after
 * the steps: which events the observers heard, in order, and which phase and level each device
 * holds. Queries and suspends tell children before their parent, while cancels and restores tell
 * the parent first. Reading the listener also empties it, so each expected string covers only the
 * events since the last reading.
 */
#include "bus/tree/tTreeTest.h"

namespace {

class Power : public tTreeTest {
protected:
   /// "phase,level" of P, Q, R and the host bus above them.
   std::string states(tDevAttribute64Bit state = kDevPowerState)
   {
      std::string text;
      for (iDevice* device : {p, q, r, named("sim")}) {
         // The high half is the phase and the low half the level: "1,3" is a suspend queried at
         // level 3, "2,4" a suspend at level 4, and "0,100" a running device.
         u64 const value = tDevice::from(device)->_getAttribute64Bit(state, nullptr);
         addWord(text, std::to_string(value.high) + ',' + std::to_string(value.low));
      }
      return text;
   }

   i32 status = kStatusSuccess;
};

TEST_F(Power, GoesThroughQuerySuspendAndRestore)
{
   tListener listener{kEventConfirmStop, kEventConfirmSuspend, kEventSuspended, kEventCancelSuspend, kEventRestored};
   listener.reaction = [&](iDevice* device, i32*) { return device != q; };

   EXPECT_FALSE(tree().queryDeviceObjectForSuspend(p, 3, &status));
   EXPECT_EQ(listener.heard(), "36:R/3 36:Q/3 36:P/3");
   EXPECT_EQ(states(), "1,3 1,3 1,3 0,100");
   // The query still stands, so this one is answered with true and no observer is asked, although
   // Q would refuse again. The next reading of the listener shows no event 36.
   EXPECT_TRUE(tree().queryDeviceObjectForSuspend(p, 3, &status));

   tree().restoreDeviceObject(p, &status);
   EXPECT_EQ(listener.heard(), "38:P 38:R 38:Q");

   tree().suspendDeviceObject(p, 4, &status);
   EXPECT_EQ(listener.heard(), "37:R/4 37:Q/4 37:P/4");
   // P is already suspended, so neither this call nor the stop query after it tells an observer,
   // and the level stays 4 instead of becoming 5.
   tree().suspendDeviceObject(p, 5, &status);
   EXPECT_TRUE(tree().queryDeviceObjectForStop(p, &status));
   EXPECT_EQ(states(), "2,4 2,4 2,4 0,100");

   tree().restoreDeviceObject(p, &status);
   tree().restoreDeviceObject(p, &status);
   EXPECT_EQ(listener.heard(), "39:P 39:R 39:Q");
   EXPECT_EQ(states(), "0,100 0,100 0,100 0,100");

   EXPECT_TRUE(tree().queryDeviceObjectForSuspend(r, 1, &status));
   tree().suspendDeviceObject(r, 2, &status);
   EXPECT_EQ(listener.heard(), "36:R/1 37:R/2");
   EXPECT_EQ(states(), "0,100 0,100 2,2 0,100");
   EXPECT_EQ(status, kStatusSuccess);
}

TEST_F(Power, CancelsOnlyAStopThatWasQueried)
{
   tListener listener{kEventConfirmStop, kEventCancelStop};
   tree().cancelDeviceStop(p, &status);
   EXPECT_TRUE(tree().queryDeviceObjectForStop(p, &status));
   EXPECT_EQ(listener.heard(), "33:R 33:Q 33:P");
   EXPECT_EQ(states(kDevStopState), "1,0 1,0 1,0 0,0");

   tree().cancelDeviceStop(p, &status);
   EXPECT_EQ(listener.heard(), "35:P 35:R 35:Q");
   EXPECT_EQ(states(kDevStopState), "0,0 0,0 0,0 0,0");

   listener.reaction = [&](iDevice* device, i32*) { return device != r; };
   // A refusal is an answer and not an error, so it leaves the status at success.
   EXPECT_FALSE(tree().queryDeviceObjectForStop(p, &status));
   EXPECT_EQ(status, kStatusSuccess);
}

TEST_F(Power, LooksLikeRemovalAndInsertionToLegacyObservers)
{
   tListener listener{kEventRemoved, kEventInserted, kEventStarted, kEventStopped};
   auto const tryBoth = [&] {
      tree().suspendDeviceObjectForLegacyObservers(p, 3, &status);
      tree().restoreDeviceObjectForLegacyObservers(p, &status);
      return listener.heard();
   };

   // Only one of the two calls has an effect: a running subtree is reported as removed, a
   // suspended one as inserted. Neither changes the power state, as the last check shows.
   EXPECT_EQ(tryBoth(), "1:R 1:Q 1:P");
   tree().suspendDeviceObject(p, 3, &status);
   EXPECT_EQ(tryBoth(), "2:P 2:R 2:Q");
   EXPECT_EQ(states(), "2,3 2,3 2,3 0,100");
}

TEST_F(Power, RestoresTheWholeSubtreeDespiteAnObserversError)
{
   tListener listener{kEventRestored};
   listener.reaction = [](iDevice*, i32* outcome) { return tStatus{outcome}.set(kStatusHardwareFault, true); };
   tree().suspendDeviceObject(p, 3, &status);

   tree().restoreDeviceObject(p, &status);
   EXPECT_EQ(status, kStatusHardwareFault);
   EXPECT_EQ(states(), "0,100 0,100 0,100 0,100");
}

TEST_F(Power, LetsOtherThreadsUseTheTreeWhileItsObserversRun)
{
   tListener slow{kEventConfirmSuspend}, late;
   slow.reaction = [](iDevice*, i32*) {
      nSim::sleepFor(1s);
      return true;
   };
   bool answer = false;
   nSim::tBackgroundTask asker{[&] { answer = tree().queryDeviceObjectForSuspend(p, 3, &status); }};
   nSim::settle();

   // The asker is asleep in an observer by now. If it held the tree lock meanwhile, this call
   // would return only after the query had ended.
   tree().addObserver(late.on(kEventSuspended), &status);
   EXPECT_FALSE(asker.done());
   asker.join();
   EXPECT_TRUE(answer);

   tree().suspendDeviceObject(p, 3, &status);
   EXPECT_EQ(late.heard(), "37:R/3 37:Q/3 37:P/3");
   EXPECT_EQ(status, kStatusSuccess);
}

TEST_F(Power, NeedsADeviceInTheTree)
{
   ASSERT_EQ(takeOut(p), kStatusSuccess);
   for (auto [device, expected] : {std::pair{p, kStatusNotAvailable}, {nullptr, kStatusInvalidObject}}) {
      status = kStatusSuccess;
      // The answer is true even when the request fails, so a caller has to look at the status as
      // well.
      EXPECT_TRUE(tree().queryDeviceObjectForSuspend(device, 3, &status));
      EXPECT_EQ(status, expected);
   }
   tree().suspendDeviceObject(q, 3, &status);
   EXPECT_EQ(states(), "0,100 0,100 0,100 0,100");
}

} // namespace
