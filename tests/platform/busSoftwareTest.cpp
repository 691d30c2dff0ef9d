/*
 * Sends stop, suspend, restore, remove and insert requests to the device tree through
 * `tBusSoftware` and checks what the drivers hear. A listener records each event as its number,
 * the device and, for suspends, the state, so one string shows both the kinds and their order. The
 * tests also check the answers and the status that come back.
 */
#include "bus/tree/tTreeTest.h"
#include "runner/tBusSoftware.h"

namespace {

/// A program that loads the module reaches the tree's requests by their symbols. Here the module is linked, and its
/// symbols are found all the same.
class BusSoftware : public tTreeTest {
protected:
   void SetUp() override
   {
      tTreeTest::SetUp();
      // A failed ASSERT in the base's SetUp only returns from it, so this stops the symbols from
      // being sought after a setup that failed.
      if (!HasFatalFailure()) busSoftware.emplace(modules);
   }

   // Declared before `busSoftware`, which is built from it, so it is also destroyed after it.
   nSim::tLoadedModules const modules;
   std::optional<nSim::tBusSoftware> busSoftware;
   i32 status = kStatusSuccess;
};

TEST_F(BusSoftware, RaisesTheEventsOfEachRequestAndPassesOnTheAnswers)
{
   tListener listener{kEventConfirmStop, kEventCancelStop,    kEventConfirmSuspend,
                      kEventSuspended,   kEventCancelSuspend, kEventRestored};
   // Q alone objects. The query for P is therefore refused, yet P is still asked after Q.
   listener.reaction = [&](iDevice* device, i32*) { return device != q; };

   EXPECT_FALSE(busSoftware->queryStop(p, &status));
   // Queries and suspends go from the children up to the parent; cancels and restores go from the
   // parent down.
   EXPECT_EQ(listener.heard(), "33:R 33:Q 33:P");
   busSoftware->cancelStop(p, &status);
   EXPECT_EQ(listener.heard(), "35:P 35:R 35:Q");
   EXPECT_TRUE(busSoftware->queryStop(r, &status));
   busSoftware->cancelStop(r, &status);
   EXPECT_EQ(listener.heard(), "33:R 35:R");

   EXPECT_FALSE(busSoftware->querySuspend(p, 3, &status));
   EXPECT_EQ(listener.heard(), "36:R/3 36:Q/3 36:P/3");
   // After a mere query, restoring raises the cancel event, 38; after a real suspend the same call
   // raises 39.
   busSoftware->restore(p, &status);
   EXPECT_EQ(listener.heard(), "38:P 38:R 38:Q");
   busSoftware->suspend(p, 4, &status);
   EXPECT_EQ(listener.heard(), "37:R/4 37:Q/4 37:P/4");
   busSoftware->restore(p, &status);
   EXPECT_EQ(listener.heard(), "39:P 39:R 39:Q");
   // An objection is an answer and not an error, so the status stays clean through all the calls.
   EXPECT_EQ(status, kStatusSuccess);
}

TEST_F(BusSoftware, TakesOutAndPutsBackADeviceThatItsDriversHearOf)
{
   tListener listener{kEventRemoved, kEventInserted};
   busSoftware->remove(q, &status);
   EXPECT_EQ(listener.heard(), "1:Q");
   EXPECT_FALSE(isInTree(q));
   busSoftware->insert(q, &status);
   EXPECT_EQ(listener.heard(), "2:Q");
   EXPECT_EQ(parentOf(q), "P");
   EXPECT_EQ(status, kStatusSuccess);
}

TEST_F(BusSoftware, GivesTheTreesStatusForADeviceOutsideIt)
{
   ASSERT_EQ(takeOut(q), kStatusSuccess);
   tListener listener{kEventConfirmStop, kEventConfirmSuspend, kEventSuspended, kEventRestored};
   // Both queries answer true for a device outside the tree, so a caller learns of the problem
   // from the status alone.
   std::function<void(i32*)> const requests[] = {
      [&](i32* outcome) { EXPECT_TRUE(busSoftware->queryStop(q, outcome)); },
      [&](i32* outcome) { busSoftware->cancelStop(q, outcome); },
      [&](i32* outcome) { EXPECT_TRUE(busSoftware->querySuspend(q, 3, outcome)); },
      [&](i32* outcome) { busSoftware->suspend(q, 3, outcome); },
      [&](i32* outcome) { busSoftware->restore(q, outcome); },
   };
   for (auto const& request : requests) EXPECT_EQ(statusOf(request), kStatusNotAvailable);
   EXPECT_EQ(listener.heard(), "");
}

} // namespace
