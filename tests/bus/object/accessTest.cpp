/*
 * Drives bus objects through both the iBus_ functions and the methods, and watches what reaches
 * the flavour below them. The scripted flavour answers reads from gScript.reads, fails at
 * gScript.badOffset and notes accesses as events, which EXPECT_EVENTS compares and uses up.
 * BusAccess expects the same from a plain and a wrapped object, and AntiquatedBus covers the
 * narrower VXI type. Where a test leaves a negative status in place, that is part of the test,
 * since many calls do nothing when they enter with one.
 */
#include "bus/object/tScriptedBusTest.h"

namespace {

/// The real object, and the same behind a wrapper.
class BusAccess : public tScriptedBusTest, public testing::WithParamInterface<tDevEnumeratedAttributes> {
protected:
   void SetUp() override
   {
      tScriptedBusTest::SetUp();
      bus = open({.busType = GetParam(), .variant = kBusVariant1394});
      ASSERT_NE(bus, nullptr);
   }

   iBus* bus;
};

INSTANTIATE_TEST_SUITE_P(PlainAndWrapped, BusAccess, testing::Values(kBusTypeISA, kBusTypeUSB));

TEST_P(BusAccess, ReachesTheAccessorWithEveryWidthAndOffsetForm)
{
   // Offsets count from the start of the space, 0x10: offset 1 is noted as 11 in hexadecimal. A
   // null space adds nothing, and u64{1, 1} has its first number in the high half, giving
   // 100000011.
   void* const space = iBus_createAddressSpace(bus, kBusWindowMemory, 1, 0x10, &status);
   gScript.reads = {1, 2, 3, 4, 5, 6, 7};
   EXPECT_EQ(iBus_read8(bus, space, 1, kMode), 1);
   EXPECT_EQ(iBus_read16(bus, space, 2, kMode), 2);
   EXPECT_EQ(iBus_read32(bus, nullptr, 4, kMode), 3u);
   EXPECT_EQ(bus->read8(space, u64{1, 1}, kMode), 4);
   EXPECT_EQ(bus->read16(space, u64{1, 2}, kMode), 5);
   EXPECT_EQ(bus->read32(space, u64{1, 4}, kMode), 6u);
   EXPECT_EQ(bus->read64(space, 8, kMode).value(), 0x6400000007u);
   EXPECT_EVENTS("r8 11", "r16 12", "r32 4", "r8 100000011", "r16 100000012", "r32 100000014", "r64 18");

   iBus_write8(bus, space, 1, 0xA, kMode);
   iBus_write16(bus, space, 2, 0xB, kMode);
   iBus_write32(bus, nullptr, 4, 0xC, kMode);
   bus->write8(space, u64{1, 1}, 0xD, kMode);
   bus->write16(space, u64{1, 2}, 0xE, kMode);
   bus->write32(space, u64{1, 4}, 0xF, kMode);
   bus->write64(space, 8, u64{1, 2}, kMode);
   EXPECT_EVENTS("w8 11=a", "w16 12=b", "w32 4=c", "w8 100000011=d", "w16 100000012=e", "w32 100000014=f",
                 "w64 18=100000002");
}

TEST_P(BusAccess, DescribesItsSpacesAndRefusesWindowsThatItLacks)
{
   void* const space = bus->createAddressSpace(kBusWindowAll, 1, u64{0x10}, &status);
   EXPECT_EQ(iBus_getU64(bus, kBusAttributeSpaceStart, kBusWindowDefault, uptr(space), &status), kBase + 0x10);
   // The space runs to the end of the 0x1000-byte window: 0x1000 - 0x10 = 0xFF0. Passing 0 for the
   // space asks about the window itself.
   EXPECT_EQ(iBus_getU64(bus, kBusAttributeSpaceSize, kBusWindowDefault, uptr(space), &status), 0xFF0u);
   EXPECT_EQ(iBus_getU64(bus, kBusAttributeSpaceSize, kBusWindowDefault, 0, &status), 0x1000u);
   EXPECT_EQ(iBus_getU32(bus, kBusAttributeDeviceHandle, 0, &status), device->get(kDevHandle));
   EXPECT_EQ(iBus_getEnumerated(bus, kBusAttributeBusType, 1, &status), kBusTypeSimulated);
   EXPECT_EQ(status, 0);

   EXPECT_EQ(bus->createAddressSpace(kBusWindowMemory, 2, 0, &status), nullptr);
   EXPECT_EQ(status, kStatusInvalidValue);
   // status is still negative from the refusal above, so a request that would otherwise succeed
   // returns null, and the attribute calls give 0 and kCodeUnknown.
   EXPECT_EQ(bus->createAddressSpace(kBusWindowMemory, 1, 0, &status), nullptr);
   EXPECT_EQ(bus->get(kBusAttributeDeviceHandle, &status), 0u);
   EXPECT_EQ(bus->get(kBusAttributeBusType, 0, &status), kCodeUnknown);
}

TEST_P(BusAccess, KeepsAnErrorInItsOwnSpaceUntilItIsFetched)
{
   void* const space = bus->createAddressSpace(kBusWindowMemory, 1, 0, &status);
   gScript.badOffset = 8;
   bus->write32(space, 8, 0, kMode);
   // A good access after the bad one does not wipe the error; fetching it does. The null space
   // keeps a status of its own.
   bus->write32(space, 0, 0, kMode);
   EXPECT_EQ(iBus_getAndClearStatus(bus, nullptr), 0);
   EXPECT_EQ(iBus_getAndClearStatus(bus, space), kStatusHardwareFault);
   EXPECT_EQ(iBus_getAndClearStatus(bus, space), 0);
}

TEST_P(BusAccess, DestroysNoSpaceButItsOwnAndNoneTwice)
{
   iBus* const other = open();
   void* const own = bus->createAddressSpace(kBusWindowMemory, 1, 0x10, &status);
   void* const foreign = other->createAddressSpace(kBusWindowMemory, 1, 0x20, &status);
   void* const spent = bus->createAddressSpace(kBusWindowMemory, 1, 0x30, &status);

   // foreign belongs to the other bus object and spent comes twice. The loop variable is a copy
   // that gets cleared even when nothing was destroyed, so the pointers above keep their values.
   for (void* space : {foreign, spent, spent}) {
      iBus_destroyAddressSpace(bus, space);
      EXPECT_EQ(space, nullptr);
   }

   // These would take the place of a record that was wrongly freed.
   for (int count = 0; count < 3; ++count) bus->createAddressSpace(kBusWindowMemory, 1, 0x40, &status);
   // Offsets 10 and 20 show that both records are intact; a reused one would give 40.
   bus->read8(own, 0, kMode);
   other->read8(foreign, 0, kMode);
   EXPECT_EVENTS("r8 10", "r8 20");
}

TEST_P(BusAccess, PassesFlushFirmwareAndKeyedDataToTheFlavour)
{
   u8 byte = 0x5A;
   u32 size = 3;
   // The second round enters with a negative status and must add no events, so each operation is
   // noted once.
   for (i32 entry : {kStatusSuccess, kStatusInvalidParameter}) {
      status = entry;
      iBus_flush(bus, &status);
      iBus_getFirmwareData(bus, 0x10, &byte, size, &status);
      // A write is told from a read by the top bit of the size, so a size of 1 arrives as
      // 80000001.
      iBus_setFirmwareData(bus, 0x20, &byte, 1, &status);
   }
   EXPECT_EVENTS("flush", "firmware 10 5a 3", "firmware 20 5a 80000001");

   status = 0;
   bus->_get(fourCC("none"), size, &byte, &status);
   EXPECT_EQ(status, kStatusUnknownKey);
}

TEST_P(BusAccess, TakesBackOnlyTheWindowsThatItHandedOut)
{
   iBus* const other = open();
   u64* window = iBus_reserveWindowResources(bus, kBusWindowMemory, 1, 0x100, 0x10, &status);
   u64* stale = window;
   ASSERT_EQ(status, 0);
   EXPECT_EQ(window->value(), kBase + 0x100);
   EXPECT_EQ(bus->reserveWindowResources(kBusWindowMemory, 1, 0x1000, 1, &status), nullptr);
   EXPECT_EQ(takeStatus(), kStatusBadOffset);

   // The refusal leaves status negative, and the rightful bus object still takes the window back
   // below. A spent pointer is refused too, but is left as it was.
   other->relinquishWindowResources(window, &status);
   EXPECT_EQ(status, kStatusInvalidObject);
   iBus_relinquishWindowResources(bus, window, &status);
   EXPECT_EQ(window, nullptr) << "also under a negative status";

   status = 0;
   bus->relinquishWindowResources(stale, &status);
   EXPECT_EQ(takeStatus(), kStatusInvalidObject);
   EXPECT_NE(stale, nullptr);

   auto const flagged = tBusWindowType(kBusWindowMemory | kBusWindowFlagProcessView | kBusWindowFlagReserved);
   EXPECT_NE(bus->reserveWindowResources(flagged, 1, 0, 0, &status), nullptr);
   EXPECT_EQ(tBusShell::from(bus)->_reserveWindowResources(1, 1, flagged, 1, 0, 0, &status), nullptr);
   EXPECT_EQ(status, kStatusNotPresent) << "a real window has no view in a process";
}

TEST_P(BusAccess, MapsTranslatesAndCopiesMemory)
{
   tBusShell& shell = *tBusShell::from(bus);
   tSSVector<tDevAddress> ranges;
   ranges.push_back({.windowOccurrence = 1, .offset = 0x100, .byteCount = 0x100});
   tBusMemoryReference* reference = shell.mapMemory(0, 1, ranges, &status);
   tBusMemoryReference* stale = reference;
   ASSERT_EQ(status, 0);
   EXPECT_EQ(reference->kernelAddress, kBase + 0x100);

   u32 pieces = 1;
   tBusMemoryTranslation translation{};
   // pieces goes in as the room in the table and comes out as the number filled in. Offset 0x10 in
   // a mapping that begins at 0x100 gives kBase + 0x110.
   shell.translateAddress(reference, 0x10, 0x20, pieces, &translation, &status);
   EXPECT_EQ(pieces, 1u);
   EXPECT_EQ(translation.pieces[0].busAddress, kBase + 0x110);
   EXPECT_EQ(translation.pieces[0].byteCount, 0x20u);

   u8 bytes[] = {1, 2};
   u32 const chunks[] = {2, 0};
   tBusMemoryReference const local{.identity = 0, .kernelAddress = uptr(bytes)};
   // The chunk of two bytes arrives in reverse order: {1, 2} puts 2 at 0x104 and 1 at 0x105.
   shell.copyMemory(&local, 0, reference, 4, chunks, 1, &status);
   EXPECT_EVENTS("w8 104=2", "w8 105=1");
   EXPECT_EQ(status, 0);

   shell.copyMemory(nullptr, 0, reference, 0, chunks, 1, &status);
   EXPECT_EQ(takeStatus(), kStatusInvalidObject);
   // pieces is cleared even on failure, so a caller that loops over it finds nothing to read.
   shell.translateAddress(nullptr, 0, 1, pieces, nullptr, &status);
   EXPECT_EQ(takeStatus(), kStatusInvalidObject);
   EXPECT_EQ(pieces, 0u);

   shell.unmapMemory(reference, &status);
   EXPECT_EQ(reference, nullptr);
   shell.unmapMemory(stale, &status);
   EXPECT_EQ(status, kStatusInvalidObject);
}

using AntiquatedBus = tScriptedBusTest;

TEST_F(AntiquatedBus, Moves32BitsAtMostAndOnlyBelow4GiB)
{
   iBus* const bus = open({.busType = kBusTypeVXI});
   gScript.reads = {1, 2, 3, 4};
   EXPECT_EQ(bus->read8(nullptr, 1, kMode), 1);
   EXPECT_EQ(bus->read16(nullptr, u64{2}, kMode), 2);
   EXPECT_EQ(bus->read32(nullptr, 4, kMode), 3u);
   EXPECT_EQ(bus->read64(nullptr, 8, kMode).value(), 4u);
   bus->write8(nullptr, u64{1}, 5, kMode);
   bus->write16(nullptr, 2, 6, kMode);
   // The low half alone goes out: 0x22222222 is written at 8, and 0x11111111 is dropped. A 64-bit
   // read likewise fetches 32 bits and has a high half of 0.
   bus->write64(nullptr, 8, u64{0x11111111, 0x22222222}, kMode);
   EXPECT_EVENTS("r8 1", "r16 2", "r32 4", "r32 8", "w8 1=5", "w16 2=6", "w32 8=22222222");

   bus->write32(nullptr, 0xF0000000, 0, kMode);
   EXPECT_EQ(bus->getAndClearStatus(nullptr), kStatusBadOffset);
   EXPECT_EVENTS();

   EXPECT_EQ(tBusShell::from(bus)->mapMemory(0, 1, {}, &status), nullptr);
   EXPECT_EQ(status, kStatusNotSupported);
   u32 pieces = 1;
   tBusShell::from(bus)->translateAddress(nullptr, 0, 4, pieces, nullptr, &status);
   EXPECT_EQ(pieces, 0u);
}

TEST_F(AntiquatedBus, WritesHalfOfADoubleWordToSimulatedMemory)
{
   iDevice* const vxi =
      tSimulatedDevice{.busType = kBusTypeVXI, .variant = kBusVariantSimulated, .memory = {0x1000}}.insert();
   iBus* const bus = vxi->newBusObject(&status);
   bus->write32(nullptr, 4, 0x33333333, kMode);
   // Fills bytes 0 to 3 and must leave the word at 4 as it was.
   bus->write64(nullptr, 0, u64{0x11111111, 0x22222222}, kMode);
   EXPECT_EQ(bus->read64(nullptr, 0, kMode).value(), 0x22222222u);
   EXPECT_EQ(bus->read32(nullptr, 4, kMode), 0x33333333u);
   EXPECT_EQ(bus->getAndClearStatus(nullptr), 0);
}

TEST_F(AntiquatedBus, ReportsOnlyItsLastAccess)
{
   iBus* const bus = open({.busType = kBusTypeVXI});
   gScript.badOffset = 8;
   // A good access replaces the status of a bad one: 0 then 8 ends in the fault, 8 then 0 in
   // success. BusAccess above expects the error to be kept until it is fetched.
   for (auto [first, second, expected] : {std::tuple{0u, 8u, kStatusHardwareFault}, {8u, 0u, 0}}) {
      bus->write8(nullptr, first, 0, kMode);
      bus->write8(nullptr, second, 0, kMode);
      EXPECT_EQ(bus->getAndClearStatus(nullptr), expected);
   }
}

} // namespace
