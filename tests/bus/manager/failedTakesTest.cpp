// The manager's lock cannot be taken: what asks gives up with the take's failure, and what lets go does so all the
// same.
#include "bus/flavor/tBusFlavorSimulated.h"
#include "support/statusOf.h"
#include "support/tModuleTest.h"
#include "support/tSimulatedDevice.h"
#include "support/withoutLocks.h"

#include <qvzor/core/tBusManager.h>
#include <qvzor/core/tDeviceTree.h>

namespace {

constexpr auto kTestBus = tDevEnumeratedAttributes(fourCC("test"));
constexpr u32 kKey = fourCC("test");

struct tCounted : tBusRegisteredBaseClass {
   explicit tCounted(int& counter) : alive{++counter} {}
   ~tCounted() override { --alive; }
   int& alive;
};

tBusFlavor* noFlavor(iBus*, iDevice*) { return nullptr; }

/// Inserts one device below each bridge that it is run for.
void addChild(iDevice* bridge)
{
   iDevice* const child = iDeviceTree::getDeviceTree()->newDeviceObject();
   if (!child) return;
   child->set(kDevBusType, kTestBus, nullptr);
   child->set(kDevBusNumber, bridge->get(kDevBridgeNumber), nullptr);
   iDeviceTree::getDeviceTree()->insertDeviceObject(child, bridge, nullptr);
}

u32 childrenOf(iDevice* bridge)
{
   return iDeviceTree::getDeviceTree()->findDeviceObjects(iDeviceTree::kFindChildren, nullptr, bridge, nullptr).size();
}

using ManagerTakes = tModuleTest;

TEST_F(ManagerTakes, EveryRequestGivesUpWhenTheLockCannotBeHad)
{
   tBusManager& manager = *sBusManager;
   ASSERT_EQ(STATUS_OF(manager.registerBusFlavor(kTestBus, kBusVariant1394, noFlavor, status)), kStatusSuccess);
   ASSERT_EQ(STATUS_OF(manager.registerBusEnumerator(kTestBus, kBusVariant1394, addChild, status)), kStatusSuccess);
   iDevice* const device = tSimulatedDevice{}.insert();
   u32 const handle = device->get(kDevHandle);
   iBus* bus = device->newBusObject(nullptr);
   ASSERT_NE(bus, nullptr);
   int alive = 0;
   auto* const counted = new (kKey, 7) tCounted{alive};
   u64 window = 0;

   /// The operations without a status tell by what they answer.
   auto const giveUp = [](bool done) { return done ? kStatusSuccess : kStatusOSError; };
   struct tCase {
      char const* operation;
      std::function<i32()> act;
   };
   tCase const cases[] = {
      {"register a flavour", [&] { return STATUS_OF(manager.registerBusFlavor(kTestBus, noFlavor, status)); }},
      {"register an enumerator",
       [&] { return STATUS_OF(manager.registerBusEnumerator(kTestBus, kBusVariantPure, addChild, status)); }},
      {"unregister a flavour",
       [&] { return STATUS_OF(manager.unregisterBusFlavor(kTestBus, kBusVariant1394, noFlavor, status)); }},
      {"unregister an enumerator",
       [&] { return STATUS_OF(manager.unregisterBusEnumerator(kTestBus, kBusVariant1394, addChild, status)); }},
      {"make the shared soup", [&] { return STATUS_OF(EXPECT_FALSE(manager.createProcessSoup(true, status))); }},
      {"count a reference", [&] { return STATUS_OF(manager._registerBusObject(kNoDeviceHandle, bus, status)); }},
      {"hold a window", [&] { return STATUS_OF(EXPECT_EQ(manager._allocateHandle(bus, &window, status), 0u)); }},
      {"find the process's record",
       [&] { return STATUS_OF(EXPECT_FALSE(manager._getBusProcessData(bus, status, false))); }},
      {"file an object", [&] { return giveUp(new (kKey, 8) tCounted{alive}); }},
   };
   for (tCase const& test : cases) EXPECT_EQ(withoutLocks(test.act), kStatusOSError) << test.operation;

   EXPECT_EQ(alive, 1);
   EXPECT_EQ(manager._findBusFlavorFactory(kTestBus, kBusVariantPure), nullptr);
   EXPECT_EQ(STATUS_OF(manager.unregisterBusFlavor(kTestBus, kBusVariant1394, noFlavor, status)), kStatusSuccess);
   EXPECT_EQ(STATUS_OF(manager.unregisterBusEnumerator(kTestBus, kBusVariant1394, addChild, status)), kStatusSuccess);
   EXPECT_EQ(STATUS_OF(manager.unregisterBusEnumerator(kTestBus, kBusVariantPure, addChild, status)),
             kStatusNotAvailable);
   EXPECT_EQ(manager._findBusObject(handle), bus);
   tCounted::destroy(counted);
   busDeleteBusObject(bus);
}

/// A single take that fails, at each point in turn. What lets go, an enumerator that has run and an object or record
/// that goes, still does it whole: nothing is left once the module is detached.
TEST_F(ManagerTakes, WhatLetsGoFinishesWhicheverTakeFails)
{
   bool struck = true;
   for (std::uint64_t nth = 1; struck && !HasFailure(); ++nth) {
      SCOPED_TRACE("take " + std::to_string(nth) + " fails");
      reboot();
      tBusManager& manager = *sBusManager;
      nSim::failCall(nSim::kSemTake, nth);

      i32 registration = kStatusSuccess;
      manager.registerBusEnumerator(kBusTypeSimulated, kTestBus, addChild, &registration);
      iDeviceTree& tree = *iDeviceTree::getDeviceTree();
      iDevice* bridge = tree.newDeviceObject();
      i32 insertion = kStatusSuccess;
      if (bridge) {
         bridge->set(kDevBusType, kBusTypeSimulated, &insertion);
         bridge->set(kDevBridgeType, kTestBus, &insertion);
         bridge->set(kDevBridgeNumber, 1, &insertion);
         tree.insertDeviceObject(bridge, nullptr, &insertion);
      }

      iBus* bus = bridge ? bridge->newBusObject(nullptr) : nullptr;
      busDeleteBusObject(bus);

      int alive = 0;
      if (auto* const counted = new (kKey, 7) tCounted{alive}) {
         tCounted::_find(kKey, 7);
         tCounted::destroy(counted);
         tCounted::destroy(counted);
      }
      i32 withdrawal = kStatusSuccess;
      manager.unregisterBusEnumerator(kBusTypeSimulated, kTestBus, addChild, &withdrawal);
      struck = nSim::stopFailing() != 0;

      EXPECT_EQ(alive, 0);
      for (i32 status : {registration, insertion, withdrawal})
         EXPECT_TRUE(status == kStatusSuccess || status == kStatusOSError || status == kStatusNotAvailable) << status;
      if (registration == kStatusOSError) {
         EXPECT_EQ(withdrawal, kStatusNotAvailable);
         if (bridge && insertion == kStatusSuccess) {
            EXPECT_EQ(childrenOf(bridge), 0u);
         }
      }
   }
}

} // namespace
