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
      listener.reaction = [duration](iDevice*, i32*) {
         nSim::sleepFor(duration);
         return true;
      };
   }
};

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

   nSim::sleepFor(15s);
   EXPECT_FALSE(remover.done());
   EXPECT_EQ(nSim::takeConsole(), "[qvzors] [deviceRefcount]  Info: Device refcount still non-zero(1)\n");

   inserter.join();
   nSim::sleepFor(1ms);
   EXPECT_EQ(removal, kStatusSuccess);
   EXPECT_EQ(other.heard(), "1:S 1:R 1:Q 1:P");
}

TEST_F(Waits, WithdrawalWaitsForTheObserversLastCall)
{
   // The call comes through the group of kEventStarted, where such an observer is filed as well.
   tListener slow{kEventInserted};
   delay(slow, 15s);
   tBackgroundTask inserter{[] { inserted(newDevice("S")); }};
   nSim::settle();

   nSim::tDuration const before = nSim::now();
   EXPECT_EQ(removeObserver(slow.on(kEventInserted)), kStatusSuccess);
   EXPECT_GT(nSim::now() - before, 14900ms);
   EXPECT_EQ(nSim::takeConsole(), "[qvzors] [observerRefcount]  Info: Observer refcount still non-zero(1)\n");
}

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
   u32 const handle = p->getMasterObject();
   tBackgroundTask remover{[&] { takeOut(p); }};
   nSim::settle();

   iDevice* pointers[] = {p, p};
   tBackgroundTask deleter{[&] { tree().deleteDeviceObject(pointers[0]); }};
   tree().deleteDeviceObject(pointers[1]);
   deleter.join();

   EXPECT_EQ(slow.heard(), "34:R 34:Q 34:P");
   EXPECT_THAT(pointers, testing::Each(nullptr));
   EXPECT_FALSE(exists(handle));
}

class Threads : public tModuleTest {
protected:
   static constexpr u32 kRounds = 3;
   static constexpr u32 kKey = 7;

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

      reload();
      EXPECT_EQ(countOf(named("0:5.0")), last);
      EXPECT_EQ(countOf(named("0:5.1")), last + 50);
   });
}

} // namespace
