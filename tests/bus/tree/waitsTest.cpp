/*
 * Pins down when a removal, a deletion or the withdrawal of an observer waits for calls that are
 * still running, and when it is refused with kStatusInUse because the wait could not end.
 * Listeners hold a call open by sleeping or by waiting at a gate, while other tasks, or the
 * reaction itself, make the request. Expected times are read from the clock of nSim, and races are
 * repeated under several seeds. The last test lets several tasks enumerate, observe, search and
 * store at once and then counts what arrived.
 */
#include <qvzor/busManager.h>

#include "bus/tree/tTreeTest.h"
#include "hardware/tPciBus.h"

namespace {

using nSim::tBackgroundTask;

class Waits : public tTreeTest {
protected:
   /// Makes each call of the listener last that long.
   static void delay(tListener& listener, nSim::tDuration duration)
   {
      // The duration is captured by value, because the reaction runs long after this function has
      // returned.
      listener.reaction = [duration](iDevice*, i32*) {
         nSim::sleepFor(duration);
         return true;
      };
   }
};

// S is a child of P, and its observer holds the insertion for 25 s, so the removal of P has to
// wait that long. At 9.8 s nothing has been reported yet, S can already be found, and a new
// observer can be added without waiting. That observer later hears all four removals, which shows
// that the remover told nobody before its wait was over.
TEST_F(Waits, RemovalWaitsForAnObserverOfAChildWhileTheTreeStaysUsable)
{
   tListener slow{kEventStarted}, other;
   delay(slow, 25s);
   tBackgroundTask inserter{[] { inserted(newDevice("S", 1)); }};
   i32 removal = kStatusTimeout;
   tBackgroundTask remover{[&] { removal = takeOut(p); }};

   nSim::sleepFor(9800ms);
   EXPECT_EQ(search(iDeviceTree::kFindChildren, nullptr, p), "S R Q");
   tree().addObserver(other.on(kEventRemoved), nullptr);
   EXPECT_EQ(nSim::takeConsole(), "");

   // This brings the clock to 24.8 s, just before the observer returns. By then the wait has been
   // reported exactly once.
   nSim::sleepFor(15s);
   EXPECT_FALSE(remover.done());
   EXPECT_EQ(nSim::takeConsole(), "[qvzors] [deviceRefcount]  Info: Device refcount still non-zero(1)\n");

   inserter.join();
   // The end of the insertion lets the remover go on, but it still needs a turn to run before its
   // result is read.
   nSim::sleepFor(1ms);
   EXPECT_EQ(removal, kStatusSuccess);
   EXPECT_EQ(other.heard(), "1:S 1:R 1:Q 1:P");
}

// Once a withdrawal has returned, the caller may destroy the observer, so it must not return while
// a call is running. The 15 s call starts before the clock is read, hence the limit slightly below
// 15 s.
TEST_F(Waits, WithdrawalWaitsForTheObserversLastCall)
{
   // The call comes through the group of kEventStarted, where such an observer is filed as well.
   tListener slow{kEventInserted};
   delay(slow, 15s);
   tBackgroundTask inserter{[] { inserted(newDevice("S")); }};
   // Lets the inserter get inside the observer. Without this the withdrawal could come first and
   // find no call to wait for.
   nSim::settle();

   nSim::tDuration const before = nSim::now();
   EXPECT_EQ(removeObserver(slow.on(kEventInserted)), kStatusSuccess);
   EXPECT_GT(nSim::now() - before, 14900ms);
   EXPECT_EQ(nSim::takeConsole(), "[qvzors] [observerRefcount]  Info: Observer refcount still non-zero(1)\n");
}

// While the first observer spends 1 s on Q, the replay has yet to tell the second one about R.
// Both the removal of R and the withdrawal of the second observer come in that second and must
// wait, so "32:R" is still heard and the filer is done when the removal returns.
TEST_F(Waits, AReplayKeepsItsDevicesAndTheObserversThatAreStillToBeCalled)
{
   tListener first, second;
   delay(first, 1s);
   tBackgroundTask filer{[&] { addObservers({first.on(kEventStarted, q), second.on(kEventStarted, r)}); }};
   nSim::settle();

   tBackgroundTask remover{[&] {
      takeOut(r);
      EXPECT_TRUE(filer.done());
   }};
   EXPECT_EQ(removeObserver(second.on(kEventStarted, r)), kStatusSuccess);
   EXPECT_EQ(second.heard(), "32:R");
}

// The stop query keeps Q busy for 1 s while three requests queue up behind it. The first to go on
// removes Q, so what the other two saw before their wait no longer holds. They must answer
// kStatusNotAvailable, and the listener hears one removal and no suspension.
TEST_F(Waits, WhoeverWaitedLooksAgainBeforeItActs)
{
   tListener slow{kEventConfirmStop}, listener{kEventRemoved, kEventSuspended};
   delay(slow, 1s);
   tBackgroundTask asker{[&] { tree().queryDeviceObjectForStop(q, nullptr); }};
   nSim::settle();

   i32 statuses[3] = {};
   {
      // The most urgent waiter is the first to go on.
      tBackgroundTask first{[&] { statuses[0] = takeOut(q); }, nSim::kFirstTaskPriority - 1};
      tBackgroundTask second{[&] { statuses[1] = takeOut(q); }};
      tBackgroundTask third{[&] { tree().suspendDeviceObject(q, 3, &statuses[2]); }};
   }
   EXPECT_THAT(statuses, testing::ElementsAre(kStatusSuccess, kStatusNotAvailable, kStatusNotAvailable));
   EXPECT_EQ(listener.heard(), "1:Q");
}

TEST_F(Waits, TwoThreadsDeleteOneDeviceOnce)
{
   tListener slow{kEventStopped};
   delay(slow, 1s);
   // The handle is saved now, since P cannot be asked for it after its deletion.
   u32 const handle = p->getMasterObject();
   tBackgroundTask remover{[&] { takeOut(p); }};
   nSim::settle();

   // A deletion clears the pointer variable it is given. Each task gets its own copy, so that both
   // can be checked for null afterwards.
   iDevice* pointers[] = {p, p};
   tBackgroundTask deleter{[&] { tree().deleteDeviceObject(pointers[0]); }};
   tree().deleteDeviceObject(pointers[1]);
   deleter.join();

   EXPECT_EQ(slow.heard(), "34:R 34:Q 34:P");
   EXPECT_THAT(pointers, testing::Each(nullptr));
   EXPECT_FALSE(exists(handle));
}

/// What a withdrawal or a request answers when it is made from an observer; kStatusTimeout until then.
constexpr i32 kNotMadeYet = kStatusTimeout;

iDevice* patternNamed(char const* name)
{
   iDevice* const pattern = tree().newDeviceObject();
   pattern->setString(kDevSpareString, name, nullptr);
   return pattern;
}

// A withdrawal made inside a call of the same event must not wait for that event to end, as it
// would wait for itself. In the last case the observers are added as a list and the replay makes
// the calls: the first observer hears P and withdraws the second before that one has heard
// anything.
TEST_F(Waits, NoneForAnObserverWithdrawnByItselfOrByAnotherThatItsEventCallsFirst)
{
   struct tCase {
      u32 withdrawing, withdrawn;
      bool itself, asAList;
      char const* heard;
   };
   iDevice* const s = newDevice("S");

   for (tCase const& c : {tCase{kEventStopped, kEventStopped, false, false, "34:S"},
                          {kEventStarted, kEventInserted, false, false, "32:S"},
                          {kEventRemoved, kEventRemoved, true, false, "1:S"},
                          {kEventStarted, kEventStarted, false, true, "32:P"}}) {
      SCOPED_TRACE(c.heard);
      tListener withdrawing, other;
      tListener& withdrawn = c.itself ? withdrawing : other;
      tDevObserverSpecification const first = withdrawing.on(c.withdrawing, c.asAList ? p : nullptr);
      tDevObserverSpecification const target = withdrawn.on(c.withdrawn);
      i32 withdrawal = kNotMadeYet;
      withdrawing.reaction = [&](iDevice*, i32*) {
         // Asks once, because the second insertion and removal below can run this reaction again,
         // when the target is already withdrawn.
         if (withdrawal == kNotMadeYet) withdrawal = removeObserver(target);
         return true;
      };

      if (c.asAList) {
         EXPECT_EQ(addObservers({first, target}), kStatusSuccess);
      } else {
         // The withdrawing observer is registered first, because its call has to come before that
         // of its target.
         tree().addObserver(first, nullptr);
         if (!c.itself) tree().addObserver(target, nullptr);
         inserted(s);
         EXPECT_EQ(takeOut(s), kStatusSuccess);
      }
      EXPECT_EQ(withdrawal, kStatusSuccess);
      EXPECT_EQ(withdrawing.heard(), c.heard);

      // A second round shows that the withdrawn observer stays silent. Where it withdrew itself,
      // its earlier words were already taken by the check above.
      inserted(s);
      EXPECT_EQ(takeOut(s), kStatusSuccess);
      EXPECT_EQ(withdrawn.heard(), "");
      EXPECT_EQ(removeObserver(target), kStatusInvalidValue);
      // The answer is ignored: where the observer withdrew itself, first and target are the same
      // registration, which is already gone.
      removeObserver(first);
   }
}

// Each task opens its own gate and then passes the other's, so both are inside their observers
// before either withdraws. If each withdrawal waited for the other's call to end, neither call
// would end. Both must succeed, and later insertions of the same names are not heard.
TEST_F(Waits, NoneWhenTwoTasksInsideObserversWithdrawEachOthersObserver)
{
   underSeeds(8, [] {
      tGate firstInside, secondInside;
      tListener first, second;
      tDevObserverSpecification const ofFirst = first.on(kEventStarted, patternNamed("S1"));
      tDevObserverSpecification const ofSecond = second.on(kEventStarted, patternNamed("S2"));
      i32 withdrawals[] = {kNotMadeYet, kNotMadeYet};
      first.reaction = [&](iDevice*, i32*) {
         firstInside.open();
         secondInside.pass();
         withdrawals[0] = removeObserver(ofSecond);
         return true;
      };
      second.reaction = [&](iDevice*, i32*) {
         secondInside.open();
         firstInside.pass();
         withdrawals[1] = removeObserver(ofFirst);
         return true;
      };
      for (tDevObserverSpecification const& specification : {ofFirst, ofSecond})
         tree().addObserver(specification, nullptr);

      {
         tBackgroundTask one{[] { inserted(newDevice("S1")); }}, two{[] { inserted(newDevice("S2")); }};
      }
      EXPECT_THAT(withdrawals, testing::Each(kStatusSuccess));
      EXPECT_EQ(first.heard() + ' ' + second.heard(), "32:S1 32:S2");
      inserted(newDevice("S1"));
      inserted(newDevice("S2"));
      EXPECT_EQ(first.heard() + second.heard(), "");
   });
}

// Each request comes from inside the very event or enumerator that still holds its target, so
// waiting would block the caller for good. It must be refused at once and leave the target in the
// tree.
TEST_F(Waits, NoneForTheCallersOwnEventOrEnumeratorButARefusal)
{
   // Static, so that the enumerator's lambda can reach it without a capture.
   static std::function<void(iDevice*)> enumerate;
   iBusManager::getBusManager()->registerBusEnumerator(
      kBusTypeSimulated, kBusTypeUSB, [](iDevice* device) { enumerate(device); }, nullptr);

   struct tCase {
      char const* what;
      u32 event; ///< Of the observer that makes the request; 0 for the enumerator.
      iDevice* caller;
      std::function<i32()> request;
      std::function<void()> trigger;
      iDevice* target;
   };
   iDevice* const s = newDevice("S", 1);
   iDevice* const bus = asBridge(newDevice("bus", 1), 0, kBusTypeUSB);
   iDevice* const child = newDevice("child", 1);
   auto const insertion = [](iDevice* device) { return [device] { inserted(device); }; };
   auto const removal = [](iDevice* device) { return [device] { return takeOut(device); }; };
   auto const stopQuery = [&] { EXPECT_TRUE(tree().queryDeviceObjectForStop(p, nullptr)); };
   auto const suspension = [&] { return STATUS_OF(tree().suspendDeviceObject(q, 3, status)); };

   // Observers hear R before Q, so in the fourth case Q is still to be told when R asks for its
   // removal. The last case takes P out and therefore stands at the end, as the others need P in
   // its place.
   for (tCase const& c : {
           tCase{"started, its own device", kEventStarted, s, removal(s), insertion(s), s},
           {"started, its parent", kEventStarted, child, removal(p), insertion(child), p},
           {"enumerator, its own device", 0, bus, removal(bus), insertion(bus), bus},
           {"confirm stop, a sibling still to hear", kEventConfirmStop, r, removal(q), stopQuery, q},
           {"confirm stop, a suspend of itself", kEventConfirmStop, q, suspension, stopQuery, q},
           {"removed, a sibling that has heard", kEventRemoved, q, removal(r), [&] { takeOut(p); }, r},
        }) {
      SCOPED_TRACE(c.what);
      i32 answer = kNotMadeYet;
      // Acts for the chosen device and once, so that a later call cannot overwrite the answer.
      auto const call = [&](iDevice* device) {
         if (device == c.caller && answer == kNotMadeYet) answer = c.request();
      };
      tListener listener;
      tDevObserverSpecification const specification = listener.on(c.event);
      listener.reaction = [&](iDevice* device, i32*) { return call(device), true; };
      enumerate = call;
      if (c.event) tree().addObserver(specification, nullptr);

      c.trigger();
      EXPECT_EQ(answer, kStatusInUse);
      EXPECT_TRUE(isInTree(c.target));
      if (c.event) removeObserver(specification);
   }
   // The enumerator stays registered, but the last function refers to variables of a round that is
   // over.
   enumerate = [](iDevice*) {};
}

// The replay tells P first, and from that call the observer tries to remove Q, which is still to
// come. The removal is refused and Q is told as planned; after the replay the same removal
// succeeds.
TEST_F(Waits, NoneForTheDevicesThatAReplayHasYetToTell)
{
   tListener listener;
   i32 removal = kNotMadeYet;
   listener.reaction = [&](iDevice* device, i32*) {
      if (device == p) removal = takeOut(q);
      return true;
   };

   EXPECT_EQ(addObservers({listener.on(kEventStarted, patternWith(kBusTypeSimulated))}), kStatusSuccess);
   EXPECT_EQ(removal, kStatusInUse);
   EXPECT_EQ(listener.heard(), "32:P 32:R 32:Q");
   EXPECT_EQ(takeOut(q), kStatusSuccess);
}

// If the second task asks for nothing, the first just waits until it leaves its observer. If it
// removes or deletes S1, each would wait for the other, so one of them must be refused. Which one
// depends on the order in which they run, hence two accepted outcomes.
TEST_F(Waits, ForATaskInsideAnObserverUnlessItWaitsInTurnThenOneOfThemIsRefused)
{
   enum tRequest { kNothing, kRemoval, kDeletion };
   struct tCase {
      u32 firstEvent;
      tRequest second;
      std::vector<std::string> outcomes; ///< What the first task's removal and the second's request may come to.
   };

   // The first task, inside an observer of S1, removes S2; the second, inside one of S2's start, then acts on S1.
   for (tCase const& c : {tCase{kEventStarted, kNothing, {"removed -"}},
                          {kEventStarted, kRemoval, {"removed refused", "refused removed"}},
                          {kEventRemoved, kDeletion, {"removed kept", "refused deleted"}}}) {
      SCOPED_TRACE(c.second);
      underSeeds(8, [&] {
         iDevice* devices[] = {newDevice("S1"), newDevice("S2")};
         if (c.firstEvent == kEventRemoved) inserted(devices[0]);
         tGate firstInside, secondInside;
         tListener first, second;
         std::string outcomes[] = {"-", "-"};
         auto const removal = [](iDevice* device) { return takeOut(device) == kStatusInUse ? "refused" : "removed"; };
         first.reaction = [&](iDevice*, i32*) {
            firstInside.open();
            secondInside.pass();
            outcomes[0] = removal(devices[1]);
            return true;
         };
         second.reaction = [&](iDevice*, i32*) {
            secondInside.open();
            firstInside.pass();
            if (c.second == kRemoval) outcomes[1] = removal(devices[0]);
            if (c.second == kDeletion) {
               tree().deleteDeviceObject(devices[0]);
               // The pointer tells the outcome, as a deletion that took place has set it to null.
               outcomes[1] = devices[0] ? "kept" : "deleted";
            }
            // Keeps the second task inside its observer after its request, so that the first one's
            // removal of S2 meets a call that is still running.
            nSim::sleepFor(1s);
            return true;
         };
         tDevObserverSpecification const specifications[] = {first.on(c.firstEvent, patternNamed("S1")),
                                                             second.on(kEventStarted, patternNamed("S2"))};
         for (tDevObserverSpecification const& specification : specifications)
            tree().addObserver(specification, nullptr);

         {
            tBackgroundTask one{[&] {
               if (c.firstEvent == kEventRemoved)
                  EXPECT_EQ(takeOut(devices[0]), kStatusSuccess);
               else
                  inserted(devices[0]);
            }};
            tBackgroundTask two{[&] { inserted(devices[1]); }};
         }
         EXPECT_THAT(c.outcomes, testing::Contains(outcomes[0] + ' ' + outcomes[1]));
         EXPECT_EQ(isInTree(devices[1]), outcomes[0] == "refused");
         for (tDevObserverSpecification const& specification : specifications)
            EXPECT_EQ(removeObserver(specification), kStatusSuccess);
      });
   }
}

// The teller is held at P, the first device of the subtree, when the late observer is filed. That
// observer could learn of a device both from the replay and from the teller, or from neither, yet
// it must hear each of the three exactly once.
TEST_F(Waits, NoneTwiceForAnObserverFiledWhileASubtreeIsTold)
{
   struct tCase {
      u32 event;
      std::function<void()> prepare, tell;
      char const* heard;
   };
   for (tCase const& c : {tCase{kEventStarted, [&] { takeOut(p); }, [&] { insert(p); }, "32:P 32:R 32:Q"},
                          {kEventInserted, [&] { tree().suspendDeviceObject(p, 3, nullptr); },
                           [&] { tree().restoreDeviceObjectForLegacyObservers(p, nullptr); }, "2:P 2:R 2:Q"}}) {
      SCOPED_TRACE(c.heard);
      tGate slowOnes;
      tListener slow, late;
      slow.reaction = [&](iDevice* device, i32*) {
         if (device == p) slowOnes.pass();
         return true;
      };
      tDevObserverSpecification const specifications[] = {slow.on(c.event),
                                                          late.on(c.event, patternWith(kBusTypeSimulated))};
      c.prepare();
      tree().addObserver(specifications[0], nullptr);

      tBackgroundTask teller{c.tell};
      nSim::settle();
      // This has to return while the teller is still held, since the gate is opened after it.
      EXPECT_EQ(addObservers({specifications[1]}), kStatusSuccess);
      slowOnes.open();
      teller.join();
      EXPECT_EQ(late.heard(), c.heard);
      for (tDevObserverSpecification const& specification : specifications)
         EXPECT_EQ(removeObserver(specification), kStatusSuccess);
   }
}

class Threads : public tModuleTest {
protected:
   static constexpr u32 kRounds = 3;
   static constexpr u32 kKey = 7;

   // The header must stay the first member, because countOf turns a pointer to the header back
   // into one to the whole record.
   struct tCounter {
      tDevUserData header{kUserDataPersistent, sizeof(u32)};
      u32 value;
   };

   void buildMachine() override
   {
      for (int function : {0, 1}) nSim::pciBus().add({0, 5, function}, {});
   }

   static void addChildren(iDevice* bridge)
   {
      for (char const* name : {"A", "B"}) inserted(newDevice(name, bridge->get(kDevBridgeNumber)));
   }

   // Each task has a bus number of its own, so that its A and B come to lie below its own bridge
   // although the other task uses the same names. The enumerator runs within the insertion, so
   // both children are there when it returns.
   static void plugAndUnplug(u32 bus)
   {
      for (u32 round = 0; round < kRounds; ++round) {
         iDevice* bridge = inserted(asBridge(newDevice("P"), bus));
         EXPECT_EQ(search(iDeviceTree::kFindChildren, nullptr, bridge), "B A");
         EXPECT_EQ(takeOut(bridge), kStatusSuccess);
         tree().deleteDeviceObject(bridge);
      }
   }

   static void countUpTo(u32 last, iDevice* device)
   {
      // Stores kRounds values and ends with last: for 100 it starts at 97 and stores 98, 99 and
      // 100. The argument must be at least kRounds, or the unsigned start value would wrap.
      for (tCounter counter{.value = last - kRounds}; counter.value++ < last;)
         EXPECT_EQ(STATUS_OF(device->set(kKey, &counter.header, status)), kStatusSuccess);
   }

   static u32 countOf(iDevice* device)
   {
      tOwned<tDevUserData> const record{device->get(kKey, nullptr)};
      return record ? reinterpret_cast<tCounter*>(record.get())->value : 0;
   }

   static void lookAround()
   {
      tListener fickle;
      for (u32 round = 0; round < kRounds; ++round) {
         tSSString text;
         EXPECT_EQ(STATUS_OF(tree().toString(text, status)), kStatusSuccess);
         EXPECT_EQ(addObservers({fickle.on(kEventInserted)}), kStatusSuccess);
         EXPECT_EQ(removeObserver(fickle.on(kEventInserted)), kStatusSuccess);
      }
   }
};

TEST_F(Threads, EnumerateObserveSearchAndStoreAtOnceWithoutLosingAnything)
{
   u32 last = 0;
   underSeeds(30, [&] {
      // Each seed gets higher numbers, 100 and 150, then 200 and 250, so that a record left by an
      // earlier seed cannot pass for a new one.
      last += 100;
      iBusManager::getBusManager()->registerBusEnumerator(kBusTypeSimulated, kBusTypeSimulated, addChildren, nullptr);
      tListener steady{kEventStarted, kEventRemoved};
      iDevice* const functions[] = {named("0:5.0"), named("0:5.1")};
      {
         tBackgroundTask first{[] { plugAndUnplug(1); }}, second{[] { plugAndUnplug(2); }};
         tBackgroundTask third{[&] { countUpTo(last, functions[0]); }};
         tBackgroundTask fourth{[&] { countUpTo(last + 50, functions[1]); }};
         lookAround();
      }

      std::string const heard = steady.heard();
      for (char const* event : {"32:P", "32:A", "32:B", "1:P", "1:A", "1:B"})
         EXPECT_EQ(occurrences(heard, event), 2 * kRounds) << event;
      EXPECT_EQ(wholeTree(), "0:5.0 0:5.1 pci sim 802 root");

      // The records are persistent and must survive this. The devices are looked up by name again
      // instead of using the pointers from before.
      reload();
      EXPECT_EQ(countOf(named("0:5.0")), last);
      EXPECT_EQ(countOf(named("0:5.1")), last + 50);
   });
}

} // namespace
