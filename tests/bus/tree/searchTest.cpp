/*
 * Checks how devices are found in the tree: by walking from a start device in one of five modes,
 * by comparing with a pattern device, and by handle. Most tests put a few devices below P and
 * compare the names found, in order, with a fixed string, so the order of a walk is part of what
 * is tested. The rest cover lookups during growth of the handle table, the text description of the
 * tree and the plain functions that take the tree as an argument.
 */
#include "bus/tree/tTreeTest.h"

namespace {

using Search = tTreeTest;
using enum iDeviceTree::tFindMode;

TEST_F(Search, WalksEachModeInItsOrder)
{
   asBridge(q, 2);
   asBridge(r, 3);
   inserted(newDevice("S", 1));
   iDevice* const q1 = inserted(newDevice("Q1", 2));
   for (auto [name, bus] : {std::pair{"Q2", 2}, {"R1", 3}, {"R2", 3}}) inserted(newDevice(name, bus));

   struct tCase {
      iDeviceTree::tFindMode mode;
      iDevice* start;
      char const* found;
   };
   // Siblings and children come newest first. Descendants come deepest level first, so a device
   // follows what lies below it, and the start itself is left out. Without a start, children means
   // the root, descendants means the whole tree, and the other modes find nothing.
   for (auto [mode, start, found] : {
           tCase{kFindAncestors, q1, "Q P sim root"},
           {kFindAncestors, nullptr, ""},
           {kFindParent, q1, "Q"},
           {kFindParent, nullptr, ""},
           {kFindSiblings, r, "S Q"},
           {kFindSiblings, nullptr, ""},
           {kFindChildren, p, "S R Q"},
           {kFindChildren, nullptr, "root"},
           {kFindDescendants, q1, ""},
           {kFindDescendants, q, "Q1 Q2"},
           {kFindDescendants, p, "R1 R2 Q1 Q2 Q R S"},
           {kFindDescendants, nullptr, "R1 R2 Q1 Q2 Q R S P pci sim 802 root"},
        })
      EXPECT_EQ(search(mode, nullptr, start), found) << "mode " << mode;
}

TEST_F(Search, ComparesOnlyWhatWasWrittenOnThePattern)
{
   q->set(kDevSlotNumber, 4, nullptr);
   iDevice* const pattern = tree().newDeviceObject();
   EXPECT_EQ(search(kFindDescendants, pattern), wholeTree());

   pattern->set(kDevBusType, kBusTypeSimulated, nullptr);
   EXPECT_EQ(search(kFindDescendants, pattern), "Q R P");
   EXPECT_EQ(search(kFindAncestors, pattern, q), "P");

   // Writing the unknown value still counts as writing: the pattern now asks for devices whose
   // slot number is unknown, and Q with slot 4 drops out.
   pattern->set(kDevSlotNumber, kDevNumberUnknown, nullptr);
   EXPECT_EQ(search(kFindDescendants, pattern), "R P");
}

TEST_F(Search, RefusesABadModeStartOrHandle)
{
   auto const failureOf = [](u32 mode, iDevice* start) {
      i32 status = kStatusSuccess;
      EXPECT_TRUE(tree().findDeviceObjects(iDeviceTree::tFindMode(mode), nullptr, start, &status).empty());
      return status;
   };
   ASSERT_EQ(takeOut(p), kStatusSuccess);
   EXPECT_EQ(failureOf(5, nullptr), kStatusInvalidValue);
   EXPECT_EQ(failureOf(kFindChildren, p), kStatusNotAvailable);

   // The two failures differ: kNoDeviceHandle is refused as a handle, while 0 is looked up and
   // finds no device.
   for (auto [handle, expected] : {std::pair<u32, i32>{kNoDeviceHandle, kStatusInvalidHandle}, {0, kStatusNotPresent}})
      EXPECT_EQ(STATUS_OF(tree().retrieveDeviceObject(handle, status)), expected);
}

using HandleLookup = tModuleTest;

TEST_F(HandleLookup, FindsTheDeviceWhileAnotherTaskGrowsTheTable)
{
   // Each growth moves the table, and a seed may stop the lookup halfway through it.
   underSeeds(20, [] {
      iDevice* known = tree().newDeviceObject();
      u32 const handle = known->get(kDevHandle);
      std::vector<iDevice*> made;
      {
         nSim::tBackgroundTask const maker{[&] {
            for (int count = 0; count < 300; ++count) made.push_back(tree().newDeviceObject());
         }};
         for (u32 count = 1; !maker.done(); ++count) {
            ASSERT_EQ(tree()._findDeviceByHandle(handle), known);
            // Gives the maker a turn at every sixteenth lookup. Without it this loop could keep
            // the processor, and maker.done() might never become true.
            if (count % 16 == 0) nVx::taskDelay(0);
         }
      }
      for (iDevice*& device : made) tree().deleteDeviceObject(device);
      tree().deleteDeviceObject(known);
   });
}

TEST_F(Search, DescribesEveryDeviceAndThenDrawsALine)
{
   std::string expected;
   for (char const* name : {"Q", "R", "P", "pci", "sim", "802", "root"}) {
      tSSString text;
      named(name)->toString(text, nullptr);
      expected += text.c_str() + std::string(30, '-') + '\n';
   }

   u32 size = 0;
   iDeviceTree_toString(&tree(), nullptr, &size, nullptr);
   ASSERT_EQ(size, expected.size() + 1);

   // The filler shows up in the comparison if a byte is left unwritten, the terminating null
   // included.
   std::string buffer(size, '#');
   iDeviceTree_toString(&tree(), buffer.data(), &size, nullptr);
   EXPECT_EQ(buffer, expected + '\0');
}

TEST_F(Search, WorksThroughThePlainFunctions)
{
   iDeviceTree* const devices = iDeviceTree_getDeviceTree();
   iDevice* device = iDeviceTree_newDeviceObject(devices);
   device->set(kDevBusType, kBusTypeSimulated, nullptr);
   device->set(kDevBusNumber, 1, nullptr);

   i32 status = kStatusSuccess;
   iDeviceTree_insertDeviceObject(devices, device, p, &status);
   iDeviceTree_removeDeviceObject(devices, r, &status);
   tOwned<tDeviceList> const children{iDeviceTree_findDeviceObjects(devices, kFindChildren, nullptr, p, &status)};
   tOwned<tDeviceList> const none{iDeviceTree_findDeviceObjects(devices, kFindChildren, nullptr, q, &status)};
   ASSERT_EQ(status, kStatusSuccess);
   EXPECT_THAT(std::vector(children->entries(), children->entries() + children->count),
               testing::ElementsAre(device, q));
   EXPECT_EQ(none->count, 0u);

   // The handle is taken first because the deletion sets the pointer to null. Deleting the
   // caller's object leaves the inserted device in existence.
   u32 const handle = device->getMasterObject();
   iDeviceTree_deleteDeviceObject(devices, &device);
   EXPECT_EQ(device, nullptr);
   EXPECT_TRUE(exists(handle));

   EXPECT_EQ(iDeviceTree_newDeviceObject(nullptr), nullptr);
   iDeviceTree_removeDeviceObject(nullptr, q, &status);
   EXPECT_EQ(status, kStatusInvalidObject);
}

} // namespace
