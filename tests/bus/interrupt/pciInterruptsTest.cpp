/*
 * Drives interrupt reservations through real bus objects on a simulated machine, with two boards
 * that share one line. A test reserves with a first resolver, which claims by lowering the board's
 * line, and often with a second one, which runs in a thread of its own. It then raises the line,
 * lets the machine settle and looks at the runs, the connected handlers and the tasks left. Later
 * tests make platform calls or allocations fail, or change the list while interrupts arrive, and
 * check that the entries already there keep working.
 */
#include "bus/interrupt/tResolver.h"
#include "bus/manager/pibm.h"
#include "bus/tAtomicCall.h"
#include "os/tBackgroundTask.h"
#include "support/statusOf.h"
#include "support/tBoardTest.h"
#include "support/tCallFault.h"
#include "support/tSimulatedDevice.h"

#include <qvzor/core/tBusManager.h>

#include <gmock/gmock.h>
#include <vx/interrupts.h>
#include <vx/tasks.h>

using namespace std::chrono_literals;
using testing::IsEmpty;

namespace {

/// Two boards on one line.
class PciInterrupts : public tBoardTest {
protected:
   // Kept apart from SetUp() because a test that starts over has to build the machine again for
   // each try.
   void buildMachine() override
   {
      board = &plug(nSim::tPciIdentity{.interruptLine = 11});
      neighbour = &nSim::pciBus().add({0, 4, 0}, {.interruptLine = 11});
   }

   void SetUp() override { buildMachine(); }

   // Reads the line before lowering it, since the answer depends on the old state: 1 claims the
   // interrupt, 0 leaves it to the next resolver. A second call without a new interrupt gives 0.
   static u32 claim(nSim::tPciFunction* source)
   {
      bool const raised = source->interrupt.raised();
      source->interrupt.set(false);
      return raised;
   }

   // Returns only after the machine has settled, so a test can look at the effects of the handler
   // straight away.
   void interrupt()
   {
      board->interrupt.set(true);
      nSim::settle();
   }

   // Finds out from the simulator's list of what is still held, by the word \"handler\" in its
   // lines.
   static bool isConnected()
   {
      return std::ranges::any_of(nSim::leftovers(), [](auto& line) { return line.find("handler") != line.npos; });
   }

   nSim::tPciFunction* board;
   nSim::tPciFunction* neighbour;
   // Looks at board when it is called, not when it is made, so it is enough that buildMachine()
   // sets the pointer later.
   tResolver first{[this] { return claim(board); }};
};

TEST_F(PciInterrupts, AreOfferedByDescendingKeyToEveryBoardOnTheLine)
{
   std::string asked;
   tResolver early{[&] { return asked += "5", 0; }};
   tResolver urgent{[&] { return asked += "9", 0; }};
   tResolver late{[&] { return asked += "v", claim(board); }};
   int neighbourClaims = 0;
   // Counts before claim() lowers the line. The other way round the count would stay 0.
   tResolver other{[&] { return neighbourClaims += neighbour->interrupt.raised(), claim(neighbour); }};

   iBus* const bus = open();
   void* handles[] = {bus->reserveInterruptResources(5, 1, early, nullptr),
                      bus->reserveInterruptResources(9, 1, urgent, nullptr),
                      bus->reserveInterruptResources(5, 1, late, nullptr)};
   iBus* const otherBus = open(device(4));
   void* otherHandle = otherBus->reserveInterruptResources(0, 1, other, nullptr);
   // The three entries of the first bus object share one connection; the second connection is the
   // neighbour's.
   EXPECT_EQ(nSim::callCount(nSim::kInterruptConnect), 2u);

   interrupt();
   // Key 9 goes first although it was reserved second. The two entries with key 5 keep the order
   // of their reservations, and the last one claims.
   EXPECT_EQ(asked, "95v");
   neighbour->interrupt.set(true);
   EXPECT_EQ(neighbourClaims, 1);

   otherBus->relinquishInterruptResources(otherHandle, nullptr);
   for (void*& handle : handles) {
      // The handler has to stay until the last entry of the last bus object is gone, so it is
      // checked before each release.
      EXPECT_TRUE(isConnected());
      EXPECT_EQ(STATUS_OF(bus->relinquishInterruptResources(handle, status)), 0);
   }
   EXPECT_FALSE(isConnected());
}

TEST_F(PciInterrupts, ClaimsWhileTheSecondResolverBlocksGiveOneMoreRun)
{
   int runs = 0;
   tResolver second{[&] {
      int priority = 0;
      nVx::taskPriorityGet(nVx::taskIdSelf(), &priority);
      // The second resolver has to run in a task, at this priority, and not inside the handler.
      EXPECT_EQ(priority, 5);
      ++runs;
      // Sleeps so that the later claims arrive while the run is still going on.
      nSim::sleepFor(10ms);
      return 0;
   }};
   iBus* const bus = open();
   void* handle = bus->reserveInterruptResources(0, 1, first, second, nullptr);

   // The first claim starts a run that blocks. The other three arrive meanwhile and together give
   // one more run, so the total is 2 and not 4.
   for (int claims = 0; claims < 4; ++claims) interrupt();
   EXPECT_EQ(runs, 1);
   nSim::sleepFor(1s);
   EXPECT_EQ(runs, 2);

   // Relinquishing waits for the run that has begun, and drops the one that has not.
   interrupt();
   interrupt();
   auto const start = nSim::now();
   bus->relinquishInterruptResources(handle, nullptr);
   // The run that has begun sleeps for 10 ms, so a release that did not wait would come back
   // sooner.
   EXPECT_GT(nSim::now() - start, 9ms);
   EXPECT_EQ(runs, 3);
   nSim::settle();
   // The thread of the second resolver must have ended with its reservation.
   EXPECT_THAT(nSim::taskNames(), IsEmpty());
}

TEST_F(PciInterrupts, ASecondResolverMayRelinquishItselfAndReleaseTheBusObject)
{
   struct tDriver {
      nSim::tPciFunction* board;
      iBus* bus;
      void* handle = nullptr;
   } driver{board, device()->newBusObject(nullptr)};

   // The plain functions' adapters belong to the entry, which must therefore outlive the call.
   driver.handle = iBus_reserveInterruptResources(
      driver.bus, 0, 1,
      [](void* context) { return tBusInterruptStatusCode(claim(static_cast<tDriver*>(context)->board)); }, &driver,
      [](void* context) {
         auto& self = *static_cast<tDriver*>(context);
         // Runs in the entry's own thread. Waiting here for the run to end, as a release from
         // outside does, would never finish.
         EXPECT_EQ(STATUS_OF(self.bus->relinquishInterruptResources(self.handle, status)), 0);
         busDeleteBusObject(self.bus);
         return kBusInterruptClaimed;
      },
      &driver, nullptr);

   interrupt();
   EXPECT_EQ(driver.handle, nullptr);
   EXPECT_EQ(driver.bus, nullptr);
   // The thread has ended too, although nobody outside was there to wait for it.
   EXPECT_THAT(nSim::taskNames(), IsEmpty());
}

TEST_F(PciInterrupts, ASecondResolverThatCallsTheModuleOutlastsItsBusObjectWithoutAWaitForEver)
{
   u32 handle = 0;
   iBus* own = nullptr;
   void* reservation = nullptr;
   iBus* neighbour = nullptr;
   // The calls take their variables by reference, because each run below sets handle, own,
   // reservation and neighbour anew before the resolver uses them.
   std::pair<char const*, std::function<void()>> const calls[] = {
      {"retrieve", [&] { iDeviceTree::getDeviceTree()->retrieveDeviceObject(handle, nullptr); }},
      {"open",
       [&] {
          iBus* again = busNewBusObject(handle, nullptr);
          busDeleteBusObject(again);
       }},
      {"find",
       [&] {
          iDeviceTree::getDeviceTree()->findDeviceObjects(iDeviceTree::kFindDescendants, nullptr, nullptr, nullptr);
       }},
      {"reserve",
       [&] {
          tResolver idle{[] { return 0; }};
          // This reservation has a second resolver too, so a thread is started and stopped from
          // inside the resolver's thread. It is given back before idle goes out of scope.
          void* other = neighbour->reserveInterruptResources(0, 1, idle, idle, nullptr);
          EXPECT_EQ(STATUS_OF(neighbour->relinquishInterruptResources(other, status)), 0);
       }},
      {"use", [&] { EXPECT_EQ(STATUS_OF(own->get(kBusAttributeDeviceHandle, status)), -50300); }},
      {"give back",
       [&] {
          // Gives back the resolver's own entry while the end of the bus object is already waiting
          // for that resolver.
          own->relinquishInterruptResources(reservation, nullptr);
          EXPECT_EQ(reservation, nullptr);
       }},
   };
   // The last reference goes with a release, after the device's deletion, or as the process that holds it ends.
   std::pair<char const*, std::function<void(iBus*&)>> const ends[] = {
      {"released", [](iBus*& bus) { busDeleteBusObject(bus); }},
      {"removed",
       [&](iBus*& bus) {
          unplug(device());
          busDeleteBusObject(bus);
       }},
      {"held by the process",
       [](iBus*& bus) {
          // Leaves bus null, so that from here on only the process's registration holds the
          // object.
          sBusManager->_registerBusObject(kNoDeviceHandle, std::exchange(bus, nullptr), nullptr);
          EXPECT_EQ(busUnload(reinterpret_cast<void*>(kBusPhaseEveryProcess)), 0);
       }},
   };
   for (bool const wrapped : {false, true}) {
      for (auto const& [ending, end] : ends) {
         for (auto const& [name, call] : calls) {
            SCOPED_TRACE(testing::Message() << name << (wrapped ? ", wrapped, " : ", ") << ending);
            // call and end are captured by name as copies, since they are structured bindings.
            underSeeds(3, [&, call = call, end = end] {
               iDevice* owner = device();
               if (wrapped) {
                  // A PCI function of that variant is wrapped, like a USB device.
                  tBusFlavorFactory const pci = sBusManager->_findBusFlavorFactory(kBusTypePCI, kBusVariantPure);
                  sBusManager->registerBusFlavor(kBusTypePCI, kBusVariant1394, pci, nullptr);
                  owner->set(kDevBusVariant, kBusVariant1394, nullptr);
               }
               handle = owner->get(kDevHandle);
               // own keeps the address after end() has cleared bus, so that the resolver can still
               // call the object.
               iBus* bus = own = owner->newBusObject(nullptr);
               ASSERT_NE(bus, nullptr);
               neighbour = open(device(4));

               // The resolver is asleep when its bus object goes, and calls the module while that waits for it.
               bool done = false;
               tResolver second{[&] {
                  nSim::sleepFor(20ms);
                  call();
                  done = true;
                  return 0;
               }};
               reservation = bus->reserveInterruptResources(0, 1, first, second, nullptr);
               interrupt();
               end(bus);
               // Checked straight after end(), with no time for the simulator in between: the
               // release itself has to wait until the resolver has finished.
               EXPECT_TRUE(done);
               EXPECT_FALSE(isConnected());
               closeAll();
            });
         }
      }
   }
}

TEST_F(PciInterrupts, ASecondResolverIsServedAndStoppedWhicheverSemaphoreCallFails)
{
   // Longer than the thread's wait for a wake-up that has been lost.
   constexpr auto kServed = 300ms;
   constexpr int kClaims = 3;
   for (auto const call : {nSim::kSemTake, nSim::kSemGive}) {
      // Each try starts from a fresh machine, so that a failure in one cannot leave a task or a
      // handler behind for the next.
      underCallFailures(call, [&](tCallFault& fault) {
         startOver();
         buildMachine();
         int runs = 0;
         tResolver second{[&] { return ++runs, 0; }};
         iBus* const bus = open();
         void* handle = bus->reserveInterruptResources(0, 1, first, second, nullptr);
         ASSERT_NE(handle, nullptr);

         // Opening and reserving stay outside, so the failing call strikes only while the resolver
         // is served and stopped.
         fault.during([&] {
            for (int claims = 1; claims <= kClaims; ++claims) {
               interrupt();
               nSim::sleepFor(kServed);
               // Checked after each claim: the run must be neither lost nor made twice, even if
               // the wake-up itself failed.
               EXPECT_EQ(runs, claims);
            }
            bus->relinquishInterruptResources(handle, nullptr);
         });
         // The last release takes the manager's lock until it has it, which a take that always fails never gives.
         closeAll();
         nSim::settle();
         EXPECT_THAT(nSim::taskNames(), IsEmpty());
      });
   }
}

TEST_F(PciInterrupts, AReservationWhoseSecondResolverCannotHaveAThreadFailsAndLeavesNothing)
{
   int runs = 0;
   tResolver second{[&] {
      // A reservation without a thread might otherwise run the second resolver inside the handler.
      EXPECT_FALSE(nVx::intContext());
      return ++runs, 0;
   }};
   tResolver idle{[] { return 0; }};
   iBus* const bus = open();
   // Tried as the first entry and beside another one. The failure has to undo a connection it
   // made, but must keep the one that the other entry still uses.
   for (bool const alone : {true, false}) {
      void* other = alone ? nullptr : bus->reserveInterruptResources(1, 1, idle, nullptr);
      for (auto const call : {nSim::kTaskSpawn, nSim::kSemCreate}) {
         nSim::failCall(call);
         EXPECT_EQ(STATUS_OF(EXPECT_EQ(bus->reserveInterruptResources(0, 1, first, second, status), nullptr)),
                   kStatusOSError);
         // Makes sure that the failing call was really reached; without it the test would prove
         // nothing.
         EXPECT_EQ(nSim::stopFailing(), 1u);
         nSim::settle();
         EXPECT_THAT(nSim::taskNames(), IsEmpty());
         EXPECT_EQ(isConnected(), !alone);
      }
      bus->relinquishInterruptResources(other, nullptr);
   }

   // With the platform working again the same resolvers can be reserved and served.
   void* handle = bus->reserveInterruptResources(0, 1, first, second, nullptr);
   interrupt();
   EXPECT_EQ(runs, 1);
   bus->relinquishInterruptResources(handle, nullptr);
}

TEST_F(PciInterrupts, AFailureOfThePlatformLeavesTheListsAsTheyWere)
{
   tResolver idle{[] { return 0; }};
   iBus* const bus = open();
   nSim::failCall(nSim::kInterruptConnect);
   // The second resolver needs a thread, and a failed connection must take that thread down again.
   EXPECT_EQ(STATUS_OF(EXPECT_EQ(bus->reserveInterruptResources(0, 1, first, idle, status), nullptr)), kStatusOSError);
   nSim::settle();
   EXPECT_THAT(nSim::taskNames(), IsEmpty());

   void* handle = bus->reserveInterruptResources(0, 1, first, nullptr);
   bus->reserveInterruptResources(1, 1, idle, nullptr);

   tAtomicCall operation{[] { return ADD_FAILURE() << "ran without the lock", 0; }};
   // From here on each attempt to lock fails, so neither an operation nor a change of the list may
   // go ahead.
   nSim::failCall(nSim::kTaskLock, 1, nSim::tRepeat::kFromThenOn);
   EXPECT_EQ(STATUS_OF(bus->runAtomicOperation(operation, status)), kStatusOSError);
   EXPECT_EQ(STATUS_OF(bus->reserveInterruptResources(2, 1, idle, status)), kStatusOSError);
   // The refused release must leave handle valid and its entry in the list: the interrupt below is
   // still claimed through it, and the last line releases it.
   EXPECT_EQ(STATUS_OF(bus->relinquishInterruptResources(handle, status)), kStatusOSError);
   nSim::stopFailing();

   interrupt();
   EXPECT_FALSE(board->interrupt.raised());
   EXPECT_EQ(STATUS_OF(bus->relinquishInterruptResources(handle, status)), 0);
}

TEST_F(PciInterrupts, ASimulatedLineRunsNoAtomicOperationWithoutItsLock)
{
   attach();
   iBus* const bus = open(tSimulatedDevice{.interrupts = {1}}.insert());
   tAtomicCall refused{[] { return ADD_FAILURE() << "ran without the lock", 0; }};
   // A simulated line locks with a semaphore where the board's line in the test above uses the
   // task lock, so another call has to fail here.
   nSim::failCall(nSim::kSemTake);
   EXPECT_EQ(STATUS_OF(bus->runAtomicOperation(refused, status)), kStatusOSError);
   EXPECT_EQ(nSim::stopFailing(), 1u);

   // The operation's own status comes back unchanged, even a warning.
   tAtomicCall operation{[] { return kWarningUnknownAttribute; }};
   EXPECT_EQ(STATUS_OF(bus->runAtomicOperation(operation, status)), kWarningUnknownAttribute);
}

TEST_F(PciInterrupts, NoBusObjectComesWithALineThatLacksItsLock)
{
   attach();
   for (iDevice* const owner : {device(), tSimulatedDevice{.interrupts = {1}}.insert()}) {
      // Lets the first semaphore creation fail, then the second, and so on. The loop ends with the
      // first opening that needs fewer than nth creations, where nothing was struck.
      for (int nth = 1, struck = 1; struck; ++nth) {
         nSim::failCall(nSim::kSemCreate, nth);
         iBus* bus = owner->newBusObject(nullptr);
         struck = nSim::stopFailing();
         // A failed opening is fine as long as the failure was really struck. If a bus object
         // comes in spite of it, its lock has to work, which the operation below checks.
         if (!bus && struck) continue;

         ASSERT_NE(bus, nullptr);
         tAtomicCall operation{[] { return kWarningUnknownAttribute; }};
         EXPECT_EQ(STATUS_OF(bus->runAtomicOperation(operation, status)), kWarningUnknownAttribute);
         busDeleteBusObject(bus);
      }
   }
}

TEST_F(PciInterrupts, AReservationThatRunsOutOfMemoryLeavesTheOthersWorking)
{
   underAllocationFailures([&](tAllocationFault& fault) {
      tResolver idle{[] { return 0; }};
      iBus* const bus = open();
      int reserved = 0;
      for (u32 key = 0; key < 3; ++key) {
         i32 status = 0;
         void* handle = nullptr;
         fault.during([&] { handle = bus->reserveInterruptResources(key, 1, first, idle, &status); });
         // The two agree in both directions: no handle without the memory status, and no error
         // beside a handle.
         EXPECT_EQ(status, handle ? 0 : kStatusMemoryFull);
         reserved += handle != nullptr;
      }
      // The connection belongs to the entries, so it exists exactly when at least one of the three
      // was reserved.
      EXPECT_EQ(isConnected(), reserved != 0);
      // Without an entry nobody would lower the board's line.
      if (reserved) interrupt();
      closeAll();
   });
}

TEST_F(PciInterrupts, TheHandlerNeverSeesAListHalfChanged)
{
   underSeeds(25, [&] {
      int claims = 0;
      tResolver last{[&] { return claims += board->interrupt.raised(), claim(board); }};
      tResolver idle{[] { return 0; }};
      iBus* const bus = open();
      // Key 0 puts this entry behind those of churn, whose keys run from 1 to 3. It gets an
      // interrupt only if the handler can walk the whole list, whatever is being changed in front
      // of it.
      bus->reserveInterruptResources(0, 1, last, idle, nullptr);

      // A seed delays each interrupt, so that it comes somewhere inside the change that follows.
      int raised = 0;
      auto const ring = [&] {
         // Raising a line that is already up gives no second interrupt, so only a change from low
         // to high counts.
         raised += !board->interrupt.raised();
         board->interrupt.set(true);
      };
      auto const churn = [&] {
         void* handles[5];
         for (u32 key = 0; void*& handle : handles) {
            ring();
            // The keys are 1, 2, 3, 1, 2, so entries go in before, between and beside others of
            // the same key.
            handle = bus->reserveInterruptResources(key++ % 3 + 1, 1, idle, idle, nullptr);
         }
         for (void*& handle : handles) {
            ring();
            EXPECT_EQ(STATUS_OF(bus->relinquishInterruptResources(handle, status)), 0);
         }
      };
      {
         // Both tasks change the same list at once, and the scope ends the other one before the
         // counts are compared.
         nSim::tBackgroundTask const other{churn};
         churn();
      }
      nSim::settle();
      EXPECT_GT(raised, 1);
      // A missing claim would mean that the handler had lost its way to the last entry during a
      // change.
      EXPECT_EQ(claims, raised);
      closeAll();
   });
}

} // namespace
