/*
 * Checks where the tree puts a device, whom it tells and what it undoes when an insertion fails.
 * Without a given parent, the insertion looks for the one bridge in the tree that leads to the
 * device's bus. It then announces the start to observers, takes the device out again if one
 * refuses, and runs the enumerator registered for a bus behind it. A removal takes the children
 * along, so the tests compare both the listing of the tree and the order of events.
 */
#include <qvzor/busManager.h>

#include "bus/tree/tTreeTest.h"
#include "hardware/tPciBus.h"

namespace {

using Insertion = tTreeTest;

TEST_F(Insertion, RefusesWhatHasNoOneRightPlace)
{
   iDevice* const outside = asBridge(newDevice("outside"), 1);
   iDevice* const otherMarker = newDevice("X", 1);
   otherMarker->set(kDevOwnBusMarker, kBusMarkerOS, nullptr);

   EXPECT_EQ(insert(nullptr), kStatusInvalidObject);
   EXPECT_EQ(insert(q), kStatusAlreadyExists);
   // No bridge in the tree leads to bus 2, nor to bus 1 with the other marker. When a parent is
   // given, the same mismatches make that parent the wrong one, hence the other status further
   // down.
   EXPECT_EQ(insert(newDevice("X", 2)), kStatusNotPresent);
   EXPECT_EQ(insert(otherMarker), kStatusNotPresent);
   EXPECT_EQ(insert(newDevice("X", 1), outside), kStatusNotAvailable);
   EXPECT_EQ(insert(newDevice("X", 2), p), kStatusInvalidHandle);
   EXPECT_EQ(insert(newDevice("X", 1, kBusTypeUSB), p), kStatusInvalidHandle);
   EXPECT_EQ(insert(otherMarker, p), kStatusInvalidHandle);

   inserted(outside);
   iDevice* const torn = newDevice("torn", 1);
   // P and `outside` now both lead to bus 1, so the parent has to be named.
   EXPECT_EQ(insert(torn), kStatusAmbiguous);
   EXPECT_EQ(insert(torn, outside), kStatusSuccess);
   // The listing goes level by level from the deepest up: `torn`, though below `outside`, comes
   // before P.
   EXPECT_EQ(wholeTree(), "torn Q R P outside pci sim 802 root");
}

TEST_F(Insertion, FindsBridgesAsTheyAreNow)
{
   asBridge(q, 2);
   EXPECT_EQ(parentOf(inserted(newDevice("S", 2))), "Q");

   // Bridges are found by their present attributes. Q leads to bus 3 from here on, while S,
   // inserted for bus 2, stays below it.
   q->set(kDevBridgeNumber, 3, nullptr);
   EXPECT_EQ(insert(newDevice("X", 2)), kStatusNotPresent);
   EXPECT_EQ(parentOf(inserted(newDevice("T", 3))), "Q");

   ASSERT_EQ(takeOut(p), kStatusSuccess);
   EXPECT_EQ(insert(newDevice("X", 3)), kStatusNotPresent);
   // Q went out with P, so it is neither found as a bridge nor accepted as a given parent.
   EXPECT_EQ(insert(newDevice("X", 3), q), kStatusInvalidHandle);
}

TEST_F(Insertion, NeverHangsARemovedBridgeUnderItsOwnChild)
{
   asBridge(q, 2);
   ASSERT_EQ(takeOut(p), kStatusSuccess);
   // P now fits the bus behind Q, its own child. Accepting it there would close a loop of P above
   // Q above P.
   p->set(kDevBusNumber, 2, nullptr);

   // With a twin in the tree, Q itself passes as a parent.
   inserted(asBridge(newDevice("P2"), 1));
   inserted(asBridge(newDevice("Q", 1), 2))->set(kDevSerialNumber, 0, nullptr);
   // Shows that Q is accepted as a parent at this point, so the refusal of P comes from Q hanging
   // below it.
   EXPECT_EQ(insert(newDevice("S", 2), q), kStatusSuccess);
   EXPECT_EQ(insert(p, q), kStatusInvalidHandle);
}

TEST_F(Insertion, MovesASubtreeOutAndBackWithEventsForAllOfIt)
{
   tListener listener{kEventRemoved, kEventStopped, kEventStarted};

   ASSERT_EQ(takeOut(p), kStatusSuccess);
   // Leaving, children come before their parent, and every device is told as removed (1) before
   // the first is told as stopped (34). Starting (32) runs the other way, parent first.
   EXPECT_EQ(listener.heard(), "1:R 1:Q 1:P 34:R 34:Q 34:P");
   EXPECT_EQ(wholeTree(), "pci sim 802 root");
   EXPECT_EQ(STATUS_OF(tree().retrieveDeviceObject(p->getMasterObject(), status)), kStatusNotPresent);
   // Q still hangs below P and so counts as in a tree, though the device tree no longer holds
   // either.
   EXPECT_TRUE(isInTree(q));
   EXPECT_EQ(takeOut(p), kStatusNotAvailable);
   EXPECT_EQ(takeOut(nullptr), kStatusInvalidObject);

   ASSERT_EQ(insert(p), kStatusSuccess);
   EXPECT_EQ(listener.heard(), "32:P 32:R 32:Q");
   EXPECT_EQ(wholeTree(), "Q R P pci sim 802 root");

   ASSERT_EQ(takeOut(q), kStatusSuccess);
   EXPECT_EQ(listener.heard(), "1:Q 34:Q");
   EXPECT_EQ(wholeTree(), "R P pci sim 802 root");
}

TEST_F(Insertion, TakesARefusedDeviceOutAgain)
{
   ASSERT_EQ(takeOut(p), kStatusSuccess);
   tListener listener{kEventRemoved, kEventStopped, kEventStarted};

   listener.reaction = [&](iDevice* device, i32*) { return device != r; };
   EXPECT_EQ(insert(p), kStatusStartRefused);
   // R's refusal doesn't cut the round short: Q is still told of its start. Then the whole subtree
   // is taken out with the usual events.
   EXPECT_EQ(listener.heard(), "32:P 32:R 32:Q 1:R 1:Q 1:P 34:R 34:Q 34:P");

   listener.reaction = [](iDevice*, i32* status) { return tStatus{status}.set(kStatusHardwareFault, true); };
   // An error set by the observer reaches the caller as it is, in place of `kStatusStartRefused`.
   EXPECT_EQ(insert(newDevice("S")), kStatusHardwareFault);
   EXPECT_EQ(listener.heard(), "32:S 1:S 34:S");
   EXPECT_EQ(wholeTree(), "pci sim 802 root");
}

TEST_F(Insertion, ReportsTheErrorOfAChildsObserverAsAWarning)
{
   tListener listener{kEventStopped};
   listener.reaction = [&](iDevice* device, i32* status) {
      return tStatus{status}.set(device == r ? kStatusHardwareFault : kStatusSuccess, true);
   };

   // P itself stopped without an error, so the fault of its child R is lowered to a warning and
   // the removal stands.
   EXPECT_EQ(takeOut(p), kWarningHardwareFault);
   EXPECT_EQ(listener.heard(), "34:R 34:Q 34:P");
}

TEST_F(Insertion, NumbersHostBridgesByTypeAndPassesTheNumberDown)
{
   auto const numberOf = [](iDevice* device) { return inserted(device)->get(kDevHostBridgeNumber); };

   EXPECT_EQ(numberOf(asBridge(newDevice("first", 0, kBusTypeHost), 0, kBusTypeUSB)), 1u);
   // Counted per type of the bus behind the bridge: the second USB bridge gets 2, the first VXI
   // bridge 1 again. The hub is on USB bus 1, behind `second`, and so takes over 2, as does the
   // device below the hub.
   EXPECT_EQ(numberOf(asBridge(newDevice("second", 0, kBusTypeHost), 1, kBusTypeUSB)), 2u);
   EXPECT_EQ(numberOf(asBridge(newDevice("other", 0, kBusTypeHost), 0, kBusTypeVXI)), 1u);
   EXPECT_EQ(numberOf(asBridge(newDevice("hub", 1, kBusTypeUSB), 2, kBusTypeUSB)), 2u);
   EXPECT_EQ(numberOf(newDevice("below the hub", 2, kBusTypeUSB)), 2u);
}

TEST_F(Insertion, RunsTheEnumeratorOfTheBusBehindTheDevice)
{
   // Static, because the enumerator captures nothing.
   static std::string enumerated;
   auto const enumerator = [](iDevice* bridge) { addWord(enumerated, nameOf(bridge)); };
   iBusManager* const manager = iBusManager::getBusManager();
   manager->registerBusEnumerator(kBusTypeSimulated, kBusTypeUSB, enumerator, nullptr);
   manager->registerBusEnumerator(kBusTypeSimulated, kBusTypeVXI, enumerator, nullptr);

   // For a bridge to host buses the variant stands in for the type.
   iDevice* const toHosts = asBridge(newDevice("hosts"), 1, kBusTypeHost);
   toHosts->set(kDevHostVariant, kBusTypeVXI, nullptr);
   // `sim` leads to a bus type without an enumerator here, so it leaves no word.
   for (iDevice* device : {asBridge(newDevice("usb"), 0, kBusTypeUSB), asBridge(newDevice("sim"), 2), toHosts})
      inserted(device);

   EXPECT_EQ(std::exchange(enumerated, {}), "usb hosts");
}

TEST_F(Insertion, GivesUpADeviceThatIsDeletedWhileItsHostBridgeStarts)
{
   // Both run without the tree lock, once the host bridge that the device needs is in the tree.
   static iDevice* doomed = nullptr;
   tListener observer{kEventStarted};
   observer.reaction = [](iDevice*, i32*) { return tree().deleteDeviceObject(doomed), true; };
   iBusManager::getBusManager()->registerBusEnumerator(
      kBusTypeHost, kBusTypePCI, [](iDevice*) { tree().deleteDeviceObject(doomed); }, nullptr);

   // On bus 4 both the observer and the enumerator ask for the deletion; the first call clears
   // `doomed`, and the other finds it null. On bus 5 the observer does nothing, so the enumerator
   // alone deletes the device.
   for (int bus : {4, 5}) {
      nSim::pciBus().add({bus, 1, 0}, {.vendor = 0x1234, .device = 0x5678});
      doomed = newDevice("doomed", u32(bus), kBusTypePCI);
      doomed->set(kDevSocketNumber, 1, nullptr);
      doomed->set(kDevActualVendorNumber, 0x1234, nullptr);
      doomed->set(kDevProductNumber, 0x5678, nullptr);
      // Read beforehand, because `doomed` is cleared during the insertion.
      u32 const handle = doomed->getMasterObject();
      if (bus == 5) observer.reaction = [](iDevice*, i32*) { return true; };

      EXPECT_EQ(insert(doomed), kStatusNotPresent) << bus;
      EXPECT_FALSE(exists(handle));
      EXPECT_EQ(observer.heard(), "32:pci");
      EXPECT_EQ(occurrences(wholeTree(), "doomed"), 0u);
   }
   // The host bridges made for buses 4 and 5 stay beside the one that was there before, although
   // their device is gone.
   EXPECT_EQ(occurrences(wholeTree(), "pci"), 3u);
}

TEST_F(Insertion, MovesAPortWhoseBusNumberChanges)
{
   asBridge(q, 1, kBusTypeRS232);
   asBridge(r, 2, kBusTypeRS232);
   iDevice* const port = inserted(newDevice("port", 1, kBusTypeRS232));
   tListener listener{kEventRemoved, kEventStarted};

   // Writing the number it already has must not move the port, or observers would hear of a
   // removal that changes nothing.
   port->set(kDevBusNumber, 1, nullptr);
   EXPECT_EQ(listener.heard(), "");

   port->set(kDevBusNumber, 2, nullptr);
   EXPECT_EQ(listener.heard(), "1:port 32:port");
   EXPECT_EQ(parentOf(port), "R");
}

TEST_F(Insertion, RemovesADuplicateOnlyWhenItIsTheOnlyOne)
{
   auto const removeDuplicate = [](i32* status) { removeDuplicateDeviceIfPresent(*newDevice("X", 1), tree(), status); };

   EXPECT_EQ(statusOf(removeDuplicate), kStatusNotPossible);
   EXPECT_THAT(nSim::takeConsole(), testing::HasSubstr("device specified is not unique. status=-50150\n"));

   // The new X matched both Q and R. With another socket number R no longer does, so Q is the only
   // duplicate and is removed.
   r->set(kDevSocketNumber, 1, nullptr);
   EXPECT_EQ(statusOf(removeDuplicate), kStatusSuccess);
   EXPECT_EQ(search(iDeviceTree::kFindChildren, nullptr, p), "R");
}

} // namespace
