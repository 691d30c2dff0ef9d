/*
 * Lets every kind of callback make every kind of call on the device tree and checks that each
 * combination ends and can be cleared away. Two tables in the test supply the ways to raise a
 * callback and the calls to make from inside it; run() joins one of each around a fresh pair of
 * devices. Observers are filed for each run, but the bus enumerator is registered once and
 * forwards to the static function enumerate, which run() swaps. The last check compares the whole
 * tree with what the fixture began with.
 */
#include <qvzor/busManager.h>

#include "bus/tree/tTreeTest.h"

namespace {

/// Every call that an observer or an enumerator may make of the tree, made from each of them on the device that it is
/// called for and on another. Each must end, whatever it answers, and leave nothing behind.
class Callbacks : public tTreeTest {
protected:
   // Shares tCallback::kind with the events, so run() takes 0 to mean the enumerator and files no
   // observer.
   static constexpr u32 kEnumerator = 0;

   struct tCallback {
      u32 kind; ///< An event, or kEnumerator.
      // True if raise itself inserts the device; run() must then leave it outside the tree.
      bool inserts;
      // Has to bring about the callback for this very device, or run() fails.
      std::function<void(iDevice* device)> raise;
   };

   struct tCall {
      char const* name;
      std::function<void(iDevice* target)> make;
   };

   void SetUp() override
   {
      tTreeTest::SetUp();
      // The lambda captures nothing and reads the static enumerate at each call, so a run can
      // change the reaction without registering again.
      iBusManager::getBusManager()->registerBusEnumerator(
         kBusTypeSimulated, kBusTypeUSB, [](iDevice* device) { enumerate(device); }, nullptr);
   }

   void TearDown() override
   {
      // Put back before the tree is taken down, so that no enumeration then reaches a function
      // left by a test.
      enumerate = [](iDevice*) {};
      tTreeTest::TearDown();
   }

   static tDevObserverSpecification observing(tListener& listener, u32 event)
   {
      tDevObserverSpecification specification = listener.on(event);
      specification.attributeKind = event;
      // The attribute written by the change callback and by the "write" call, so those writes
      // reach this observer.
      specification.attributeIndex = kDevSlotNumber;
      return specification;
   }

   static inline std::function<void(iDevice*)> enumerate = [](iDevice*) {};
};

TEST_F(Callbacks, MayCallTheTreeBackAndAllEnds)
{
   auto const querySuspend = [](iDevice* device) { tree().queryDeviceObjectForSuspend(device, 3, nullptr); };
   auto const suspend = [](iDevice* device) { tree().suspendDeviceObject(device, 3, nullptr); };
   auto const restore = [](iDevice* device) { tree().restoreDeviceObject(device, nullptr); };
   auto const queryStop = [](iDevice* device) { tree().queryDeviceObjectForStop(device, nullptr); };
   auto const insertion = [](iDevice* device) { insert(device); };
   // Some events need a state to leave: a stop or suspension is queried before it is cancelled,
   // and a device is suspended before it is restored. Restoring after a mere query is what cancels
   // the suspension.
   std::vector<tCallback> const callbacks{
      {kEventRemoved, false, [](iDevice* device) { takeOut(device); }},
      {kEventInserted, true, insertion},
      {kEventStarted, true, insertion},
      {kEnumerator, true, insertion},
      {kEventConfirmStop, false, queryStop},
      {kEventStopped, false, [](iDevice* device) { takeOut(device); }},
      {kEventCancelStop, false, [&](iDevice* device) { queryStop(device), tree().cancelDeviceStop(device, nullptr); }},
      {kEventConfirmSuspend, false, querySuspend},
      {kEventSuspended, false, suspend},
      {kEventCancelSuspend, false, [&](iDevice* device) { querySuspend(device), restore(device); }},
      {kEventRestored, false, [&](iDevice* device) { suspend(device), restore(device); }},
      {kEvent32BitChanged, false, [](iDevice* device) { device->set(kDevSlotNumber, 7, nullptr); }},
   };

   // Lives outside run() because "withdraw itself" refers to it; each run fills it in anew.
   tDevObserverSpecification own{};
   std::vector<tCall> const onADevice{
      {"remove", [](iDevice* target) { takeOut(target); }},
      {"delete",
       [](iDevice* target) {
          iDevice* copy = target;
          tree().deleteDeviceObject(copy);
       }},
      {"insert", insertion},
      {"query stop", queryStop},
      {"cancel stop", [](iDevice* target) { tree().cancelDeviceStop(target, nullptr); }},
      {"query suspend", querySuspend},
      {"suspend", suspend},
      {"restore", restore},
      {"suspend for legacy observers",
       [](iDevice* target) { tree().suspendDeviceObjectForLegacyObservers(target, 3, nullptr); }},
      {"restore for legacy observers",
       [](iDevice* target) { tree().restoreDeviceObjectForLegacyObservers(target, nullptr); }},
      {"retrieve", [](iDevice* target) { tree().retrieveDeviceObject(target->getMasterObject(), nullptr); }},
      {"find",
       [](iDevice* target) { tree().findDeviceObjects(iDeviceTree::kFindAncestors, nullptr, target, nullptr); }},
      {"write", [](iDevice* target) { target->set(kDevSlotNumber, 9, nullptr); }},
   };
   // These ignore the device they are given, so running them on another one as well would add
   // nothing.
   std::vector<tCall> const onTheTree{
      {"file and withdraw another",
       [](iDevice*) {
          tListener other;
          tree().addObserver(other.on(kEventStarted), nullptr);
          // The listener is local to the call, so it must be withdrawn before the call returns.
          removeObserver(other.on(kEventStarted));
       }},
      {"file and withdraw a list",
       [](iDevice*) {
          tListener other;
          std::vector const list{other.on(kEventInserted), other.on(kEventStopped)};
          tree().addObservers(pointersTo(list), nullptr);
          tree().removeObservers(pointersTo(list), nullptr);
       }},
      {"withdraw itself", [&](iDevice*) { removeObserver(own); }},
      {"make and delete a pattern",
       [](iDevice*) {
          iDevice* pattern = tree().newDeviceObject();
          tree().deleteDeviceObject(pattern);
       }},
      {"insert, remove and delete another",
       [](iDevice*) {
          iDevice* other = newDevice("U", 1);
          insert(other);
          takeOut(other);
          tree().deleteDeviceObject(other);
       }},
      {"describe the tree",
       [](iDevice*) {
          tSSString text;
          tree().toString(text, nullptr);
       }},
   };

   auto const run = [&](tCallback const& callback, tCall const& call, bool onItself) {
      SCOPED_TRACE(std::to_string(callback.kind) + ", " + call.name + (onItself ? "" : ", on another"));
      // A bridge to the bus type that the enumerator is registered for, so inserting it calls the
      // enumerator as well.
      iDevice* const device = asBridge(newDevice("S", 1), 0, kBusTypeUSB);
      iDevice* const other = inserted(newDevice("T", 1));
      if (!callback.inserts) inserted(device);

      u32 calls = 0;
      auto const act = [&](iDevice* called) {
         // Only the first callback for the device makes the call. Without that, writing the
         // attribute from inside its own change callback would raise the same event again and
         // never end. Callbacks for other devices are not even counted.
         if (called == device && calls++ == 0) call.make(onItself ? device : other);
      };
      tListener listener;
      // Filled in before anything is raised, as the call may withdraw it while its callback is
      // still running.
      own = observing(listener, callback.kind);
      listener.reaction = [&](iDevice* called, i32*) { return act(called), true; };
      if (callback.kind == kEnumerator)
         enumerate = act;
      else
         tree().addObserver(own, nullptr);

      callback.raise(device);
      // More than one is allowed, since the call may itself raise the event again for the same
      // device.
      EXPECT_GE(calls, 1u);

      // The observer and the enumerator go first: both refer to locals of this run, and the
      // clearing up below raises events of its own.
      removeObserver(own);
      enumerate = [](iDevice*) {};
      for (iDevice* each : {device, other}) {
         // The call may have left either device suspended or with a stop pending. Both are undone
         // whether needed or not, before the device is taken out and deleted.
         restore(each);
         tree().cancelDeviceStop(each, nullptr);
         takeOut(each);
         iDevice* doomed = each;
         tree().deleteDeviceObject(doomed);
      }
   };

   for (tCallback const& callback : callbacks) {
      for (tCall const& call : onADevice)
         for (bool onItself : {true, false}) run(callback, call, onItself);
      for (tCall const& call : onTheTree) run(callback, call, true);
   }
   // Checked once after all runs, so a device left behind by any of them shows here, though not
   // which run left it.
   EXPECT_EQ(wholeTree(), "Q R P pci sim 802 root");
}

} // namespace
