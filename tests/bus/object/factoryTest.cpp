/*
 * Makes and deletes bus objects through the member, plain and C functions, and checks what is
 * handed out, counted, filed and refused. A device's handle leads to the one object filed for it
 * with the bus manager; further requests add to its count, and the last deletion flushes,
 * deactivates and unfiles it. Because a live object is simply handed out again, tests that look at
 * construction delete the first one before they change the script or the tree. Positive statuses
 * are warnings that still give an object, negative ones give none.
 */
#include "bus/object/tScriptedBusTest.h"
#include "support/statusOf.h"

namespace {

using BusFactory = tScriptedBusTest;

TEST_F(BusFactory, GivesOneCountedObjectForEachDevice)
{
   iBus* first = open();
   iBus* second = busNewBusObjectForC(device->get(kDevHandle));
   EXPECT_EQ(second, first);
   EXPECT_EQ(iBus_getMasterObject(first), first);

   // Two references are held by now. This form takes the pointer's address and clears it, so the
   // deletion after it gets null and must not use up the remaining reference.
   busDeleteBusObjectForC(&first);
   EXPECT_EQ(first, nullptr);
   busDeleteBusObject(first);
   EXPECT_EVENTS();

   busDeleteBusObject(second);
   // Only the last reference closes the bus, and it flushes before it deactivates.
   EXPECT_EVENTS("flush", "deactivate");
   EXPECT_EQ(sBusManager->_findBusObject(device->get(kDevHandle)), nullptr);
}

TEST_F(BusFactory, PlainFunctionsRefuseANullBus)
{
   u8 byte = 0;
   u32 size = sizeof byte;
   iDMAChannel* channel = nullptr;
   void* interrupt = &byte;
   u64* window = nullptr;
   // Each entry takes the status as its argument, so that the same call can be made under a clean
   // status and under one that has already failed.
   std::function<void(i32*)> const calls[]{
      [&](i32* s) { EXPECT_EQ(iBus_createAddressSpace(nullptr, kBusWindowMemory, 1, 0, s), nullptr); },
      [&](i32* s) { iBus_flush(nullptr, s); },
      [&](i32* s) { iBus_getFirmwareData(nullptr, 0, &byte, size, s); },
      [&](i32* s) { iBus_setFirmwareData(nullptr, 0, &byte, size, s); },
      [&](i32* s) { EXPECT_EQ(iBus_getU32(nullptr, kBusAttributeDeviceHandle, 0, s), 0u); },
      [&](i32* s) { EXPECT_EQ(iBus_getU64(nullptr, kBusAttributeSpaceSize, kBusWindowDefault, 0, s), 0u); },
      [&](i32* s) { EXPECT_EQ(iBus_getEnumerated(nullptr, kBusAttributeBusType, 1, s), tDevEnumeratedAttributes{}); },
      [&](i32* s) { iBus_readAndWrite(nullptr, nullptr, s); },
      [&](i32* s) { iBus_relinquishDMAResources(nullptr, channel, s); },
      [&](i32* s) { iBus_relinquishInterruptResources(nullptr, interrupt, s); },
      [&](i32* s) { iBus_relinquishWindowResources(nullptr, window, s); },
      [&](i32* s) { EXPECT_EQ(iBus_reserveDMAResources0(nullptr, s), nullptr); },
      [&](i32* s) { EXPECT_EQ(iBus_reserveDMAResources1(nullptr, 0, 0, s), nullptr); },
      [&](i32* s) { EXPECT_EQ(iBus_reserveDMAResources2(nullptr, 0, 0, 1, 1, 0, s), nullptr); },
      [&](i32* s) { EXPECT_EQ(iBus_reserveWindowResources(nullptr, kBusWindowMemory, 1, 0, 1, s), nullptr); },
      [&](i32* s) {
         EXPECT_EQ(iBus_reserveInterruptResources(nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, s), nullptr);
      },
      [&](i32* s) {
         iBus_runAtomicOperation(
            nullptr, [](void*) { return kStatusSuccess; }, nullptr, s);
      },
   };
   for (auto const& call : calls) {
      // The index is printed on failure, as the entries have no names.
      EXPECT_EQ(statusOf(call), kStatusInvalidObject) << &call - calls;
      // A call under an older failure must leave that failure as it is, even with a null bus.
      EXPECT_EQ(statusOf(call, kStatusTimeout), kStatusTimeout) << &call - calls;
   }
   EXPECT_EQ(interrupt, &byte);

   // An access has no status of its own: a read gives 0, as a failed one does, and the bus's status tells.
   EXPECT_EQ(iBus_read8(nullptr, nullptr, 0, kMode), 0);
   EXPECT_EQ(iBus_read16(nullptr, nullptr, 0, kMode), 0);
   EXPECT_EQ(iBus_read32(nullptr, nullptr, 0, kMode), 0u);
   EXPECT_EQ(iBus_read(nullptr, 0, nullptr, 0, 0, 0), 0u);
   iBus_write8(nullptr, nullptr, 0, 1, kMode);
   iBus_write16(nullptr, nullptr, 0, 1, kMode);
   iBus_write32(nullptr, nullptr, 0, 1, kMode);
   iBus_write(nullptr, 0, nullptr, 0, 1, 0, 0, nullptr);
   EXPECT_EQ(iBus_getAndClearStatus(nullptr, nullptr), kStatusInvalidObject);
   EXPECT_EQ(iBus_getMasterObject(nullptr), nullptr);

   void* space = &byte;
   iBus_destroyAddressSpace(nullptr, space);
   // A refused call leaves the caller's pointer alone, as with the interrupt above, so a caller
   // can still tell what it holds.
   EXPECT_EQ(space, &byte);
   busDeleteBusObjectForC(nullptr);
}

TEST_F(BusFactory, TakesHandleZeroForTheRoot)
{
   iBus* const root = busNewBusObjectWithStatusForC(0, &status);
   ASSERT_EQ(status, 0);
   EXPECT_EQ(root->get(kBusAttributeBusType, 0, nullptr), kBusTypeRoot);
   EXPECT_EQ(root->get(kBusAttributeSpaceSize, kBusWindowDefault, 0, nullptr).value(), 0x10000u);
}

TEST_F(BusFactory, LeavesAShellUnderHandleZeroWhenTheRootIsDeleted)
{
   iBus* root = busNewBusObject(0);
   // The object outlives its device and answers as defunct. It stays filed under handle 0 until
   // its last reference goes; after that the handle finds nothing.
   unplug(sBusManager->_getRootDevice());
   EXPECT_EQ(root->getAndClearStatus(nullptr), kStatusDefunct);
   busDeleteBusObject(root);

   EXPECT_EQ(busNewBusObject(0, &status), nullptr);
   EXPECT_EQ(status, kStatusNotPresent);
}

TEST_F(BusFactory, RefusesWhatHasNoBusObject)
{
   // These devices are inserted without open(), so this test registers no flavour for them. That
   // is what makes the scripted type fail here, with a status that speaks of memory.
   auto const handleOf = [](tSimulatedDevice const& description) { return description.insert()->get(kDevHandle); };
   for (auto [handle, expected] : {std::pair<u32, i32>{kNoDeviceHandle, kStatusInvalidHandle},
                                   {0xC0001234, kStatusNotPresent},
                                   {handleOf({.busType = kBusTypeIPv4}), kStatusNotSupported},
                                   {handleOf({.variant = kBusVariantTOLV}), kStatusNotSupported},
                                   {handleOf({.busType = kScriptedBus}), kStatusMemoryFull}}) {
      // A warning left by an earlier call must not stop this one, and its outcome replaces the
      // warning.
      status = kWarningUnknownAttribute;
      EXPECT_EQ(busNewBusObject(handle, &status), nullptr);
      EXPECT_EQ(status, expected);
   }
   // The status still holds the loop's last failure, so even the root, which handle 0 would find,
   // is refused.
   EXPECT_EQ(busNewBusObject(0, &status), nullptr) << "under a negative status";
}

TEST_F(BusFactory, ReportsWhatConstructionReportsAndFilesNoFailure)
{
   iBus* bus = open();
   // Opening once registers the flavour and inserts the device; deleting the object makes each
   // case below construct a new one.
   busDeleteBusObject(bus);
   u32 const handle = device->get(kDevHandle);

   struct tCase {
      i32 activation;
      bool hasAccessor;
      i32 expected;
   };
   for (auto [activation, hasAccessor, expected] : {tCase{kStatusHardwareFault, true, kStatusHardwareFault},
                                                    {0, false, kStatusNoDefaultSpace},
                                                    {kWarningNotPossible, true, kWarningNotPossible}}) {
      gScript.activation = activation;
      gScript.hasAccessor = hasAccessor;
      bus = busNewBusObject(handle, &status);
      EXPECT_EQ(takeStatus(), expected);
      EXPECT_EQ(bus != nullptr, expected > 0);
      // After a failure both sides are null: a half-made object must not be found by the next
      // caller.
      EXPECT_EQ(sBusManager->_findBusObject(handle), bus);
   }
}

TEST_F(BusFactory, DeactivatesOnlyWhatItHasActivated)
{
   underAllocationFailures([&](tAllocationFault& fault) {
      // Registration and insertion happen here, outside the fault, so that only the construction
      // below meets failing allocations.
      iBus* bus = open({.busType = kScriptedBus, .dmaChannels = {0}});
      busDeleteBusObject(bus);
      gScript.takeEvents();

      fault.during([&] { bus = device->newBusObject(nullptr); });
      busDeleteBusObject(bus);
      // Construction may break off before or after activation. Equal counts rule out both a bus
      // left active and one deactivated without having been active.
      EXPECT_EQ(std::ranges::count(gScript.events, "deactivate"), std::ranges::count(gScript.events, "activate"));
   });
}

TEST_F(BusFactory, ChoosesTheKindOfObjectByTheKindOfBus)
{
   struct tCase {
      tDevEnumeratedAttributes type, variant;
      bool parentKnownToOS, antiquated, wrapped;
   };
   for (tCase each : {tCase{kBusTypeUSB, kBusVariantPure, false, true, true},
                      {kBusTypeUSB, kBusVariant1394, false, false, true},
                      {kBusTypeRS232, kBusVariantPure, false, true, false},
                      {kBusTypeVXI, kBusVariantPure, false, true, false},
                      {kBusTypeTulp, kBusVariantPure, false, true, false},
                      {kBusTypePCI, kBusVariant1394, false, true, true},
                      {kBusTypePCI, kBusVariant1394, true, false, true},
                      {kScriptedBus, kBusVariant1394, false, false, false}}) {
      SCOPED_TRACE(testing::Message{} << std::hex << each.type << ' ' << each.variant);
      iBus* bus = open({.busType = each.type, .variant = each.variant});
      // The first object goes because the kind is chosen when an object is made, and the parent's
      // slot may change before the second is made.
      busDeleteBusObject(bus);

      u32 slot = 1;
      iDevice* const parent =
         iDeviceTree::getDeviceTree()->findDeviceObjects(iDeviceTree::kFindParent, nullptr, device, nullptr)[0];
      // The two PCI rows differ only in this attribute: with a slot set on the parent, the same
      // device gets an object that is not antiquated.
      if (each.parentKnownToOS) parent->set(kDevOSSlot, sizeof slot, &slot, nullptr);

      bus = device->newBusObject(nullptr);
      ASSERT_NE(bus, nullptr);
      // The scripted accessor answers 64-bit reads with 0x64 in the high half. A high half of 0
      // therefore means that the object did not pass on that accessor's 64-bit answer.
      EXPECT_EQ(bus->read64(nullptr, 0, kMode).high == 0, each.antiquated);

      // Only a wrapper is still its own master once the device has gone.
      unplug(device);
      EXPECT_EQ(bus->getMasterObject() == bus, each.wrapped);
      busDeleteBusObject(bus);
   }
}

} // namespace
