/*
 * Follows what the deletion of a device does to its pointer, its handle, its children and the bus
 * objects made from it. A device in the tree is left alone, one that was taken out is destroyed
 * with its children, and one that a user process still holds waits for the last reference. The
 * tests keep handles from before the deletion, since a handle can still be asked about when the
 * device behind the pointer is gone.
 */
#include <qvzor/bus.h>

#include "bus/tree/tTreeTest.h"

namespace {

class Deletion : public tTreeTest {
protected:
   static constexpr u32 kThisProcess = 1, kOtherProcess = 7;

   /// Telling a user process of a device gives it a reference.
   void tell(u32 process, iDevice* device)
   {
      // A list of observers is told of matching devices that are already in the tree, so filing
      // this one for a user process is enough to leave a reference. Each call adds another, even
      // for the same process and device.
      tDevObserverSpecification told =
         userObserver.on(kEventStarted, newDevice(nameOf(device).c_str(), device->get(kDevBusNumber)));
      told.fromKernel = tDevObserverSpecification::kUser;
      told.process = process;
      ASSERT_EQ(addObservers({told}), kStatusSuccess);
   }

   i32 release(u32 handle, u32 count) { return STATUS_OF(tree()._releaseProcessReferences(handle, count, status)); }

   static i32 statusOfUsing(iBus* bus) { return STATUS_OF(bus->get(kBusAttributeSerialNumber, status)); }

   tListener userObserver;
};

TEST_F(Deletion, LeavesADeviceInTheTreeAndDestroysARemovedOneWithItsChildren)
{
   u32 const parent = p->getMasterObject(), child = q->getMasterObject();
   iBus* bus = q->newBusObject(nullptr);

   tree().deleteDeviceObject(p);
   // The pointer is cleared only when the deletion is accepted, so a pointer that is still set
   // shows that the device was left in the tree.
   ASSERT_NE(p, nullptr);
   EXPECT_EQ(statusOfUsing(bus), kStatusSuccess);

   ASSERT_EQ(takeOut(p), kStatusSuccess);
   tree().deleteDeviceObject(p);
   EXPECT_EQ(p, nullptr);
   EXPECT_FALSE(exists(parent) || exists(child));
   EXPECT_EQ(statusOfUsing(bus), kStatusDefunct);
   // A defunct bus object still belongs to its caller, who has to delete it.
   busDeleteBusObject(bus);
}

TEST_F(Deletion, OfAParentDemotesAChildThatAProcessHoldsToo)
{
   iBus* bus = q->newBusObject(nullptr);
   tell(kThisProcess, q);
   ASSERT_EQ(takeOut(p), kStatusSuccess);
   tree().deleteDeviceObject(p);

   // The reference of the process does not keep the bus object working: it goes defunct with the
   // deletion of the parent.
   EXPECT_EQ(bus->getAndClearStatus(nullptr), kStatusDefunct);
   busDeleteBusObject(bus);
}

TEST_F(Deletion, OfAPatternSparesTheBusObjectOfTheDeviceItNames)
{
   iBus* bus = q->newBusObject(nullptr);
   iDevice* pattern = tree().newDeviceObject();
   // The pattern carries Q's handle but is a device of its own. Its deletion must not be taken for
   // that of Q, whose bus object works on.
   pattern->set(kDevHandle, q->getMasterObject(), nullptr);
   EXPECT_EQ(search(iDeviceTree::kFindDescendants, pattern), "Q");

   tree().deleteDeviceObject(pattern);
   EXPECT_EQ(statusOfUsing(bus), kStatusSuccess);
   busDeleteBusObject(bus);
}

TEST_F(Deletion, ByAnObserverOfTheRemovalOnlyClearsItsPointer)
{
   tListener listener{kEventRemoved, kEventStopped};
   listener.reaction = [](iDevice* device, i32*) {
      // The removal is still under way here. The call clears the lambda's own copy of the pointer,
      // the device lives on, and the event for its stop still follows.
      tree().deleteDeviceObject(device);
      EXPECT_EQ(device, nullptr);
      return true;
   };

   EXPECT_EQ(takeOut(q), kStatusSuccess);
   EXPECT_EQ(listener.heard(), "1:Q 34:Q");
   EXPECT_TRUE(exists(q->getMasterObject()));
}

TEST_F(Deletion, IsPutOffUntilTheLastProcessLetsGo)
{
   u32 const handle = q->getMasterObject();
   for (int i = 0; i < 3; ++i) tell(kThisProcess, q);
   EXPECT_EQ(tDevice::from(q)->_getProcessReferenceCount(), 3u);
   ASSERT_EQ(takeOut(q), kStatusSuccess);

   iDevice* doomed = q;
   tree().deleteDeviceObject(doomed);
   EXPECT_EQ(doomed, nullptr);
   // A device whose deletion is put off still exists but can't be inserted again.
   EXPECT_EQ(insert(q), kStatusNotPresent);

   EXPECT_EQ(release(handle, 0), kStatusInvalidValue);
   // Of the three references two go and one remains, so the handle is still known. Asking for 5
   // then takes the one that is left and destroys Q, after which the handle is invalid.
   EXPECT_EQ(release(handle, 2), kStatusSuccess);
   EXPECT_TRUE(exists(handle));
   EXPECT_EQ(release(handle, 5), kStatusSuccess);
   EXPECT_FALSE(exists(handle));
   EXPECT_EQ(release(handle, 1), kStatusInvalidValue);
}

TEST_F(Deletion, FollowsTheEndOfAProcessOnlyWhereNoOtherHoldsOn)
{
   iDevice* shared = inserted(newDevice("S"));
   u32 const parent = p->getMasterObject(), child = q->getMasterObject(), kept = shared->getMasterObject();
   // Process 7 holds R and S, process 1 holds P, Q and S. When process 1 lets go, P and Q
   // disappear although R, also a child of P, is held by process 7. S stays, because process 7
   // holds S itself.
   for (iDevice* device : {r, shared}) tell(kOtherProcess, device);
   for (iDevice* device : {p, q, shared}) tell(kThisProcess, device);
   for (iDevice* device : {p, shared}) {
      ASSERT_EQ(takeOut(device), kStatusSuccess);
      tree().deleteDeviceObject(device);
   }

   // Q was not deleted itself, but its parent's pending deletion already bars new bus objects.
   EXPECT_EQ(q->newBusObject(nullptr), nullptr);

   // `kNoDeviceHandle` gives back the references on all devices at once, as at the end of the
   // process.
   EXPECT_EQ(release(kNoDeviceHandle, 1), kStatusSuccess);
   EXPECT_FALSE(exists(parent) || exists(child));
   EXPECT_TRUE(exists(kept));
}

TEST_F(Deletion, ThatIsPutOffLetsAChildBeTakenOutAndUsedAgain)
{
   tell(kOtherProcess, p);
   ASSERT_EQ(takeOut(p), kStatusSuccess);
   tree().deleteDeviceObject(p);

   ASSERT_EQ(takeOut(q), kStatusSuccess);
   // Bus 1 is behind P, which is out of the tree. On bus 0 Q finds a parent without it.
   q->set(kDevBusNumber, 0, nullptr);
   iBus* bus = inserted(q)->newBusObject(nullptr);
   ASSERT_NE(bus, nullptr);
   EXPECT_EQ(statusOfUsing(bus), kStatusSuccess);
   busDeleteBusObject(bus);
}

} // namespace
