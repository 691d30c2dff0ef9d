// A lock that cannot be taken: every operation of the tree gives up with the take's failure, or does all of its work.
#include "bus/tree/tRequestModel.h"

#include "support/withoutLocks.h"

#include <qvzor/thread.h>

namespace {

class FailedTakes : public tTreeTest {
protected:
   /// Another task can still have every lock that the tree uses.
   static void expectLocksFree()
   {
      i32 status = kStatusSuccess;
      // The probe runs in a task of its own: if a lock lets its owner in again, the task under
      // test would not notice one that it had failed to give back. `status` is shared by
      // reference, so it is read only after the join.
      nSim::tBackgroundTask prober{[&] {
         tSSString text;
         tree().toString(text, &status);
         tree().findDeviceObjects(iDeviceTree::kFindDescendants, nullptr, nullptr, &status);
      }};
      prober.join();
      EXPECT_EQ(status, kStatusSuccess);
   }
};

TEST_F(FailedTakes, EveryOperationGivesUpWhenNoLockCanBeHad)
{
   tListener listener{kRequestEvents}, filed, late;
   tDevObserverSpecification const withdrawable = filed.on(kEventConfirmStop);
   ASSERT_EQ(addObservers({withdrawable}), kStatusSuccess);
   // Never inserted, so that `insert` and `delete` both have real work to give up.
   iDevice* outside = newDevice("O", 1);
   asBridge(q, 1, kBusTypeRS232);
   asBridge(r, 2, kBusTypeRS232);
   iDevice* const port = inserted(newDevice("port", 1, kBusTypeRS232));
   std::string const before = wholeTree();
   // Reading also empties the record, so the events of the preparations don't count later.
   listener.heard();

   /// The operations without a status tell by what they leave.
   auto const giveUp = [](bool done) { return done ? kStatusSuccess : kStatusOSError; };
   struct tCase {
      char const* operation;
      std::function<i32()> act;
   };
   // A query that gives up answers true, and a search returns an empty list. Only the status tells
   // either from a real answer, so these cases check both.
   tCase const cases[] = {
      {"insert", [&] { return insert(outside); }},
      {"remove", [&] { return takeOut(q); }},
      {"query stop", [&] { return STATUS_OF(EXPECT_TRUE(tree().queryDeviceObjectForStop(p, status))); }},
      {"cancel stop", [&] { return STATUS_OF(tree().cancelDeviceStop(p, status)); }},
      {"query suspend", [&] { return STATUS_OF(EXPECT_TRUE(tree().queryDeviceObjectForSuspend(p, 3, status))); }},
      {"suspend", [&] { return STATUS_OF(tree().suspendDeviceObject(p, 3, status)); }},
      {"restore", [&] { return STATUS_OF(tree().restoreDeviceObject(p, status)); }},
      {"legacy suspend", [&] { return STATUS_OF(tree().suspendDeviceObjectForLegacyObservers(p, 3, status)); }},
      {"legacy restore", [&] { return STATUS_OF(tree().restoreDeviceObjectForLegacyObservers(p, status)); }},
      {"add an observer", [&] { return STATUS_OF(tree().addObserver(late.on(kEventConfirmStop), status)); }},
      {"add observers", [&] { return addObservers({late.on(kEventConfirmSuspend)}); }},
      {"remove an observer", [&] { return removeObserver(withdrawable); }},
      {"remove observers", [&] { return STATUS_OF(tree().removeObservers(pointersTo({withdrawable}), status)); }},
      {"search",
       [&] {
          return STATUS_OF(
             EXPECT_TRUE(tree().findDeviceObjects(iDeviceTree::kFindDescendants, nullptr, nullptr, status).empty()));
       }},
      {"retrieve", [&] { return STATUS_OF(EXPECT_FALSE(tree().retrieveDeviceObject(p->getMasterObject(), status))); }},
      {"describe",
       [&] {
          tSSString text;
          return STATUS_OF(tree().toString(text, status));
       }},
      {"release process references",
       [&] { return STATUS_OF(tree()._releaseProcessReferences(kNoDeviceHandle, 1, status)); }},
      {"delete",
       [&] {
          // A copy, since a deletion that succeeds clears the pointer it is given. `outside` is
          // still needed after the loop.
          iDevice* pointer = outside;
          tree().deleteDeviceObject(pointer);
          return giveUp(!pointer);
       }},
      {"make a device", [&] { return giveUp(tree().newDeviceObject()); }},
      {"move a port", [&] { return STATUS_OF(port->set(kDevBusNumber, 2, status)); }},
   };
   for (tCase const& test : cases) EXPECT_EQ(withoutLocks(test.act), kStatusOSError) << test.operation;

   EXPECT_EQ(wholeTree(), before);
   EXPECT_EQ(parentOf(port), "Q");
   EXPECT_TRUE(exists(outside->getMasterObject()));
   EXPECT_EQ(listener.heard(), "");
   // Consent has to be asked for again to see who is filed. `filed` hears it once, so neither
   // withdrawal took effect, and `late` hears nothing, so it was never added.
   EXPECT_TRUE(tree().queryDeviceObjectForStop(r, nullptr));
   EXPECT_EQ(filed.heard(), "33:R");
   EXPECT_EQ(late.heard(), "");
   expectLocksFree();
   tree().deleteDeviceObject(outside);
}

/// A single take that fails, at each point in turn of a run of requests. A request that gives up changes nothing, but
/// for an insertion that gave up after its device was in: that takes it out again, as after a refused start.
TEST_F(FailedTakes, EachRequestHappensWholeOrGivesUpWithTheTakesFailure)
{
   using enum tVerb;
   // The order matters: requests build on the state left by those before them, as where device 1
   // is removed and later inserted again. One that gives up therefore changes what the following
   // ones must answer.
   std::vector<tRequest> const plan{
      {kQueryStop, 0}, {kCancelStop, 0}, {kQuerySuspend, 0}, {kSuspend, 0, 4}, {kRestore, 0},
      {kRemove, 1},    {kQueryStop, 0},  {kInsert, 1},       {kRemove, 0},     {kQuerySuspend, 2},
      {kInsert, 0},    {kRestore, 2},    {kRemove, 2},       {kInsert, 2},     {kSuspend, 2},
   };
   tListener listener{kRequestEvents};
   bool struck = true;
   // Each round fails one take later than the round before and starts with a new family. If the
   // plan made 40 takes, round 41 would strike nothing, be judged as an undisturbed run and end
   // the loop.
   for (u32 nth = 1; struck && !HasFailure(); ++nth) {
      SCOPED_TRACE("take " + std::to_string(nth) + " fails");
      tFamily const family{nth};
      listener.heard();
      listener.eventReaction = [&](u32 event, iDevice* device) { return agrees(event, family.indexOf(device)); };

      // Outcomes are only collected while the failure is armed and judged afterwards, so that the
      // takes counted are those of the plan.
      std::vector<tOutcome> outcomes;
      nSim::failCall(nSim::kSemTake, nth);
      for (tRequest const& request : plan) outcomes.push_back(perform(request, family[request.device]));
      struck = nSim::stopFailing() != 0;
      // The reaction refers to `family`, which ends with this round, while the listener lives on
      // into the next.
      listener.eventReaction = nullptr;

      // Two accounts of the run. `model` leaves out a request that gave up, and `withdrawn` adds
      // the removal that observers were told of if that request was an insertion. They are equal
      // until something gives up.
      tModel model, withdrawn;
      bool gaveUp = false;
      std::string told;
      for (std::size_t i = 0; i < plan.size(); ++i) {
         told += ' ' + describeRequest(plan[i]) + ": " + describeOutcome(outcomes[i]) + ',';
         tModel next = model;
         // `apply` works on a copy, so a request whose outcome doesn't match leaves `model` as it
         // was. Say the eighth request, the insertion of device 1, gives up: the ninth is then
         // judged with device 1 still outside.
         if (next.apply(plan[i]) == outcomes[i]) {
            model = next;
            withdrawn.apply(plan[i]);
         } else if (outcomes[i].status == kStatusOSError && !gaveUp) {
            // Only one take fails in a round, so a second request that gives up is an error.
            gaveUp = true;
            withdrawn = model;
            if (plan[i].verb == kInsert) withdrawn.tellRemoval(plan[i].device);
         } else {
            ADD_FAILURE() << "told" << told;
         }
      }

      // Read before the clean-up below, whose removal would add events of its own.
      std::array<tState, kDevices> const ending = family.states(listener.heard());
      bool const asModel = ending == model.states();
      // Counts only after a request gave up. Either ending will do then, as the failed take may
      // have come before or after the device went in.
      bool const asWithdrawn = ending == withdrawn.states();
      EXPECT_TRUE(asModel || (gaveUp && asWithdrawn)) << "told" << told << '\n' << describeStates(ending);
      expectLocksFree();

      // Q and R may go with P.
      if (isInTree(family[kP])) takeOut(family[kP]);
      // Deleting P destroys the children still below it and leaves their pointers dangling. The
      // handles are therefore read while all devices exist, and `exists` is asked before a pointer
      // is used. A child below a removed P still counts as in the tree and is left to P's
      // deletion.
      std::array<u32, kDevices> handles;
      for (std::size_t device = 0; device < kDevices; ++device) handles[device] = family[device]->getMasterObject();
      for (std::size_t device = 0; device < kDevices; ++device) {
         iDevice* doomed = family[device];
         if (exists(handles[device]) && !isInTree(doomed)) tree().deleteDeviceObject(doomed);
      }
   }
}

/// A process holds a reference on each device that it was told of. Whichever take fails, it gives them all back as it
/// goes.
TEST_F(FailedTakes, AProcessGivesBackAllItHoldsWhicheverTakeFails)
{
   tListener process;
   // Filing this in a list tells the process of every device already in the tree, and each telling
   // leaves a reference.
   tDevObserverSpecification told = process.on(kEventStarted);
   told.fromKernel = tDevObserverSpecification::kUser;
   told.process = tProcessUtility::getCurrentProcessId();
   auto const held = [] {
      u32 count = 0;
      for (iDevice* device : tree().findDeviceObjects(iDeviceTree::kFindDescendants, nullptr, nullptr, nullptr))
         count += tDevice::from(device)->_getProcessReferenceCount();
      return count;
   };
   auto const release = [] { return STATUS_OF(tree()._releaseProcessReferences(kNoDeviceHandle, 1, status)); };

   bool struck = true;
   for (u32 nth = 1; struck && !HasFailure(); ++nth) {
      SCOPED_TRACE("take " + std::to_string(nth) + " fails");
      nSim::failCall(nSim::kSemTake, nth);
      i32 const filing = addObservers({told});
      i32 const withdrawal = removeObserver(told);
      i32 const releasing = release();
      // Disarmed before any check, because `held` searches the tree and takes locks itself.
      struck = nSim::stopFailing() != 0;

      EXPECT_THAT(filing, testing::AnyOf(kStatusSuccess, kStatusOSError));
      // The value is invalid when the filing before it gave up, as there is then nothing to
      // withdraw.
      EXPECT_THAT(withdrawal, testing::AnyOf(kStatusSuccess, kStatusOSError, kStatusInvalidValue));
      EXPECT_THAT(releasing, testing::AnyOf(kStatusSuccess, kStatusOSError));
      // A release that gave up may leave references behind, but one that reports success may not.
      if (releasing == kStatusSuccess) {
         EXPECT_EQ(held(), 0u);
      }
      // Needed where the withdrawal above gave up, and otherwise refused, so its status is
      // ignored. The next round must start with no observer and no reference.
      removeObserver(told);
      EXPECT_EQ(release(), kStatusSuccess);
      EXPECT_EQ(held(), 0u);
   }
}

} // namespace
