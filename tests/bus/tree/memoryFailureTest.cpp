/*
 * Runs operations of the tree while allocations fail and checks that the status agrees with what
 * was left behind. Preparations and checks stay outside `fault.during`, so that only the operation
 * itself is hit. Afterwards a failed call must have left nothing half done, and a successful one
 * must have done all of its work.
 */
#include <qvzor/thread.h>

#include "bus/tree/tTreeTest.h"

namespace {

using OutOfMemory = tModuleTest;

TEST_F(OutOfMemory, AnInsertionFailsWithTheDeviceOutsideOrIsAnnounced)
{
   underAllocationFailures([](tAllocationFault& fault) {
      tListener listener{kEventStarted};
      iDevice* const device = newDevice("S");

      i32 status = kStatusSuccess;
      fault.during([&] { status = insert(device); });
      // `occurrences` is compared with a truth value: one start is announced on success, none on
      // failure.
      EXPECT_EQ(isInTree(device), status == kStatusSuccess);
      EXPECT_EQ(occurrences(listener.heard(), "32:"), status == kStatusSuccess);
      EXPECT_THAT(status, testing::AnyOf(kStatusSuccess, kStatusMemoryFull));
   });
}

TEST_F(OutOfMemory, AQueryThatReachedNobodyIsNoConsent)
{
   underAllocationFailures([](tAllocationFault& fault) {
      iDevice* const device = inserted(newDevice("S"));
      tListener listener{kEventConfirmStop};
      listener.reaction = [](iDevice*, i32*) { return false; };

      i32 status = kStatusSuccess;
      bool confirmed = false;
      fault.during([&] { confirmed = tree().queryDeviceObjectForStop(device, &status); });
      // The listener always refuses, so consent can only mean that it wasn't asked. The query then
      // answers true with `kStatusMemoryFull`, and a caller must look at the status before relying
      // on the answer.
      EXPECT_EQ(status, confirmed ? kStatusMemoryFull : kStatusSuccess);
   });
}

TEST_F(OutOfMemory, AListOfObserversIsFiledWholeOrNotAtAll)
{
   underAllocationFailures([](tAllocationFault& fault) {
      tListener listener;
      std::vector const specifications{listener.on(kEventRemoved), listener.on(kEventInserted)};
      auto const list = pointersTo(specifications);

      i32 status = kStatusSuccess;
      fault.during([&] { tree().addObservers(list, &status); });
      // Four devices are present: root, 802, sim and pci. Either all are announced or none.
      EXPECT_EQ(occurrences(listener.heard(), "2:"), status == kStatusSuccess ? 4u : 0u);

      // Catches an observer that stayed filed although the list was reported as failed.
      takeOut(inserted(newDevice("S")));
      EXPECT_EQ(listener.heard(), status == kStatusSuccess ? "2:S 1:S" : "");
   });
}

TEST_F(OutOfMemory, LeavesNoReferenceThatTheEndOfItsProcessWouldMiss)
{
   underAllocationFailures([](tAllocationFault& fault) {
      iDevice* device = newDevice("S");
      u32 const handle = device->getMasterObject();

      i32 status = kStatusSuccess;
      fault.during([&] { tDevice::from(device)->_addProcessReference(processGetID(), 2, &status); });
      EXPECT_THAT(status, testing::AnyOf(kStatusSuccess, kStatusMemoryFull));

      tree().deleteDeviceObject(device);
      // A reference that was added puts the deletion off. After a failure none may remain, and the
      // device is gone at once.
      EXPECT_EQ(exists(handle), status == kStatusSuccess);
      // Gives back both references despite the count of 1, which doesn't limit a release for all
      // devices.
      tree()._releaseProcessReferences(kNoDeviceHandle, 1, nullptr);
      EXPECT_FALSE(exists(handle));
   });
}

TEST_F(OutOfMemory, ASearchIsCompleteOrFails)
{
   underAllocationFailures([](tAllocationFault& fault) {
      i32 status = kStatusSuccess;
      tOwned<tDeviceList> found;
      fault.during([&] {
         found.reset(iDeviceTree_findDeviceObjects(&tree(), iDeviceTree::kFindDescendants, nullptr, nullptr, &status));
      });
      EXPECT_EQ(status, found ? kStatusSuccess : kStatusMemoryFull);
      // A list cut short without an error would pass for a smaller tree, so it must hold all four
      // devices or not exist.
      EXPECT_TRUE(!found || found->count == 4);
   });
}

} // namespace
