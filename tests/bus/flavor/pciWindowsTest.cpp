/*
 * Checks how PCI base-address registers become numbered windows, and which attributes a bus object
 * reports about them and about its device. The numbering is made with the first bus object and
 * saved in the device, so a test that wants the registers read again has to call forgetNumbering()
 * before the next open(). Several tests replace the device's address lists between closeAll() and
 * open(), and others use the root device, whose windows come from its list of ranges and not from
 * registers.
 */
#include "bus/flavor/tFlavorTest.h"

#include <qvzor/core/tBusManager.h>
#include <qvzor/core/tDevice.h>

#include <cstring>

namespace {

class PciWindows : public tFlavorTest {
protected:
   void buildMachine() override
   {
      board = &plug(nSim::tPciIdentity{.revision = 7, .interruptLine = 11});
      // Being 64 bits wide, this window takes registers 0 and 1, so number 1 has no window of its
      // own.
      board->addMemoryWindow(0, 0x1000, nullptr, nSim::nConfig::kBar64Bit);
      board->addIoWindow(2, 0x100);
      board->addMemoryWindow(4, 0x10000);
   }

   // Has the board plugged before the test body runs, so that a test can change registers before
   // it first opens a bus object.
   void SetUp() override { buildMachine(); }

   /// Lets the next bus object number the windows afresh.
   void forgetNumbering() { tDevice::from(device())->_setSavedWindowDescriptor(nullptr, nullptr); }

   nSim::tPciFunction* board;
};

TEST_F(PciWindows, AreNumberedByTheirBaseAddressRegisters)
{
   struct tCase {
      u32 type, occurrence;
      std::int64_t size;
   };
   iBus* const bus = open();
   // In type 1 the occurrence is the register number plus 2: register 0 is 2, register 2 is 4 and
   // register 4 is 6. Numbers 3 and 7 belong to registers without a window and are not present,
   // while 8 is past the last register and invalid. Types 3 and 4 count just the windows of their
   // own kind, without gaps.
   for (auto [type, occurrence, size] : {tCase{1, 1, 0x10000},
                                         {1, 2, 0x1000},
                                         {1, 3, kStatusNotPresent},
                                         {1, 4, 0x100},
                                         {1, 6, 0x10000},
                                         {1, 7, kStatusNotPresent},
                                         {1, 8, kStatusInvalidValue},
                                         {2, 1, 0x10000},
                                         {2, 2, kStatusInvalidValue},
                                         {3, 1, 0x1000},
                                         {3, 2, 0x10000},
                                         {3, 3, kStatusInvalidValue},
                                         {4, 1, 0x100},
                                         {0, 0, 0x1000},
                                         {0, 1, kStatusInvalidParameter},
                                         {3, 0, kStatusInvalidParameter},
                                         {5, 1, kStatusBadWindowType}}) {
      EXPECT_EQ(answer(bus, kBusAttributeWindowSize, tBusWindowType(type), occurrence), size) << type << occurrence;
   }
   EXPECT_EQ(answer(bus, kBusAttributeWindowBusAddress, kBusWindowIO, 1), board->windowAddress(2));
   EXPECT_EQ(answer(bus, kBusAttributeWindowKernelAddress, kBusWindowMemory, 2), board->windowAddress(4));
   EXPECT_EQ(answer(bus, kBusAttributeWindowProcessAddress, kBusWindowMemory, 1), kStatusNotPresent);
   EXPECT_EQ(answer(bus, tBusAttribute64Bit(6), kBusWindowMemory, 1), kStatusInvalidAttribute);
   EXPECT_EQ(flavorOf(bus).get(kBusWindowAll, 4, nullptr), kBusWindowIO);
   EXPECT_EQ(STATUS_OF(flavorOf(bus).get(kBusWindowAll, 3, status)), kStatusNotPossible);

   std::memcpy(board->windowBytes(0).data(), "\x78\x56\x34\x12", 4);
   // A null address space stands for the default window, here the one of register 0. The bytes are
   // stored with the lowest first.
   EXPECT_EQ(bus->read32(nullptr, 0, kMode), 0x12345678u);
}

TEST_F(PciWindows, KeepTheirNumbersWhenTheRegistersChange)
{
   open();
   closeAll();
   // Offset 0x18 is register 2. Its new content no longer matches the device's port range, but the
   // saved numbering still finds the window.
   board->poke(0x18, 4, 0xFF01);
   EXPECT_EQ(answer(open(), kBusAttributeWindowSize, kBusWindowAll, 4), 0x100);

   closeAll();
   forgetNumbering();
   // With the numbering gone the registers are compared with the ranges again, and the changed one
   // fits none.
   open(kStatusNotPossible);
}

TEST_F(PciWindows, ListsThatDoNotFitTheRegistersFailTheActivation)
{
   open();
   closeAll();
   tSSVector<tDevAddress> const real = device()->get(kDevMemorySpace, nullptr);

   tSSVector<tDevAddress> ranges = real;
   ranges.pop_back();
   device()->set(kDevMemorySpace, ranges, nullptr);
   open(kStatusNotPossible);

   // Six memory ranges and the port range make seven, more than the six registers can hold.
   ranges.resize(6);
   device()->set(kDevMemorySpace, ranges, nullptr);
   open(kStatusMemoryFull);

   // The last register has none after it to hold a high word.
   ranges = real;
   ranges.push_back({.offset = 0x80000000, .byteCount = 0x1000});
   device()->set(kDevMemorySpace, ranges, nullptr);
   board->presetBar(5, 0x80000000, 0x1000);
   // Offset 0x24 is register 5, and the 4 in its low bits marks it as 64 bits wide. The high word
   // would have to come from a sixth register, which the header lacks.
   board->poke(0x24, 4, 0x80000004);
   forgetNumbering();
   open(kStatusNotPossible);
}

TEST_F(PciWindows, TheDefaultIsTheConfiguredOneOrTheFirstOfTheBestKind)
{
   auto& configured = tDevice::from(device())->_getConfiguration().defaultWindow.value;
   // The setting counts as type 1 does: 4 is register 2 with its 0x100 ports and 2 is register 0.
   for (auto [window, size] : {std::pair{1, 0x10000}, {4, 0x100}, {2, 0x1000}}) {
      configured = window;
      EXPECT_EQ(answer(open(), kBusAttributeWindowSize, kBusWindowDefault, 0), size);
      closeAll();
   }
   // Number 3 is the upper half of the first register pair and 8 is past the last register. There
   // is no fallback to another window in either case.
   for (u32 const missing : {3, 8}) {
      configured = missing;
      open(kStatusNoDefaultSpace);
   }

   // With nothing configured, memory is preferred, then ports. The second board has neither, so
   // its default is configuration space, where offset 2 holds the device number 0x4321.
   startOver();
   plug().addIoWindow(1, 0x40);
   nSim::pciBus().add({0, 4, 0}, {.device = 0x4321});
   EXPECT_EQ(answer(open(), kBusAttributeWindowSize, kBusWindowDefault, 0), 0x40);
   EXPECT_EQ(open(device(4))->read16(nullptr, 2, kMode), 0x4321);
}

TEST_F(PciWindows, AboveFourGiBAreNeverReachedAtTheirLowWord)
{
   // The low word of the board's first window leads into another board's window.
   startOver();
   nSim::tPciFunction& other = nSim::pciBus().add({0, kSocket + 1, 0}, {.device = 0x4321});
   u32 const elsewhere = other.addMemoryWindow(0, 0x1000);
   board = &plug();
   // The address is 4 GiB plus the other board's address. Code that dropped the high word would
   // land in the other board's window.
   board->presetBar(0, std::uint64_t{1} << 32 | elsewhere | nSim::nConfig::kBar64Bit, 0x1000);
   board->addMemoryWindow(2, 0x1000);
   // Both windows are filled with a pattern that is counted at the end, so a single stray write
   // would show.
   std::ranges::fill(other.windowBytes(0), std::byte{0x5A});
   std::ranges::fill(board->windowBytes(2), std::byte{0x5A});

   tBusShell* const bus = tBusShell::from(open());
   ASSERT_NE(bus, nullptr);
   EXPECT_EQ(answer(bus, kBusAttributeWindowBusAddress, kBusWindowMemory, 1), std::int64_t{1} << 32 | elsewhere);
   EXPECT_EQ(answer(bus, kBusAttributeWindowKernelAddress, kBusWindowMemory, 1), kStatusBadOffset);
   // The inner check looks at the returned pointer and the outer one at the status, so a failure
   // must give null as well as the code.
   EXPECT_EQ(STATUS_OF(EXPECT_EQ(bus->createAddressSpace(kBusWindowMemory, 1, 0, status), nullptr)), kStatusBadOffset);
   EXPECT_EQ(STATUS_OF(EXPECT_EQ(bus->reserveWindowResources(kBusWindowMemory, 1, 0, 0, status), nullptr)),
             kStatusBadOffset);
   auto const firstWindow = listOf<tDevAddress>({{.windowOccurrence = 2, .offset = 0, .byteCount = 0x10}});
   EXPECT_EQ(STATUS_OF(EXPECT_EQ(bus->mapMemory(0, 1, firstWindow, status), nullptr)), kStatusBadOffset);

   // It stays the default, and the accesses through the default space fail.
   bus->write32(nullptr, 0, 0x11111111, kMode);
   EXPECT_EQ(bus->read32(nullptr, 4, kMode), 0u);
   EXPECT_EQ(bus->getAndClearStatus(nullptr), kStatusBadOffset);

   // An offset of 4 GiB and more leads nowhere either.
   i32 status = 0;
   void* space = bus->createAddressSpace(kBusWindowMemory, 2, 0, &status);
   ASSERT_EQ(status, 0);
   // The offset is 4 GiB exactly. Cut to 32 bits it would be 0, a valid place in this window.
   bus->write16(space, u64{1, 0}, 0x1111, kMode);
   EXPECT_EQ(bus->read8(space, u64{1, 4}, kMode), 0u);
   EXPECT_EQ(bus->getAndClearStatus(space), kStatusBadOffset);
   bus->destroyAddressSpace(space);

   EXPECT_EQ(std::ranges::count(other.windowBytes(0), std::byte{0x5A}), 0x1000);
   EXPECT_EQ(std::ranges::count(board->windowBytes(2), std::byte{0x5A}), 0x1000);
}

TEST_F(PciWindows, TheRootsWindowsAreNotForClientsButCanBeMapped)
{
   attach();
   iBus* root = busNewBusObject(0);
   EXPECT_EQ(answer(root, kBusAttributeWindowSize, kBusWindowIO, 1), 0x10000);
   // Taken while the bus object exists. The device belongs to the tree and remains after the
   // object is deleted.
   iDevice* const rootDevice = flavorOf(root)._getDeviceObject();
   busDeleteBusObject(root);

   u32 const address = board->windowAddress(0);
   // The root is given a range that coincides with the board's window, so that there is real
   // memory behind the mapping.
   rootDevice->set(kDevMemorySpace, listOf<tDevAddress>({{.offset = address, .byteCount = 0x1000}}), nullptr);
   tDevice::from(rootDevice)->_setSavedWindowDescriptor(nullptr, nullptr);

   // The second bus object loads the numbering that the first has saved.
   for (int round = 0; round < 2; ++round) {
      tBusShell* const bus = tBusShell::from(open(rootDevice));
      EXPECT_EQ(STATUS_OF(bus->reserveWindowResources(kBusWindowMemory, 1, 0, 0, status)), kStatusWindowNotReservable);

      tBusMemoryReference* reference =
         bus->mapMemory(1, 0, listOf<tDevAddress>({{.windowOccurrence = 2, .offset = 8, .byteCount = 8}}), nullptr);
      ASSERT_NE(reference, nullptr);
      EXPECT_EQ(reference->isClientWindow, 0u);
      // The mapping starts 8 bytes into the range, and the address has to include that offset.
      EXPECT_EQ(reference->processAddress, address + 8);
      bus->unmapMemory(reference, nullptr);
      closeAll();
   }
}

TEST_F(PciWindows, EveryRangeOfTheRootIsAWindow)
{
   attach();
   iBus* root = busNewBusObject(0);
   iDevice* const rootDevice = flavorOf(root)._getDeviceObject();
   busDeleteBusObject(root);

   // The counts lie on both sides of six, the number of registers that limits an ordinary board
   // but not the root.
   for (u32 const count : {0u, 5u, 6u, 12u}) {
      tSSVector<tDevAddress> ranges;
      for (u32 range = 0; range < count; ++range)
         ranges.push_back({.offset = 0x80000000 + range * 0x10000, .byteCount = 0x100 + range});
      rootDevice->set(kDevMemorySpace, ranges, nullptr);
      tDevice::from(rootDevice)->_setSavedWindowDescriptor(nullptr, nullptr);

      iBus* const bus = open(rootDevice);
      ASSERT_NE(bus, nullptr) << count << " memory ranges";
      for (u32 range = 0; range < count; ++range) {
         EXPECT_EQ(answer(bus, kBusAttributeWindowSize, kBusWindowMemory, range + 1), 0x100 + range);
         EXPECT_EQ(answer(bus, kBusAttributeWindowSize, kBusWindowAll, range + 2), 0x100 + range);
      }
      EXPECT_EQ(answer(bus, kBusAttributeWindowSize, kBusWindowIO, 1), 0x10000);
      // The ports follow the memory ranges. With 5 ranges these are numbers 2 to 6, the ports are
      // 7 and 8 is invalid; with none the ports move up to 2.
      EXPECT_EQ(answer(bus, kBusAttributeWindowSize, kBusWindowAll, count + 2), 0x10000);
      EXPECT_EQ(answer(bus, kBusAttributeWindowSize, kBusWindowAll, count + 3), kStatusInvalidValue);
      closeAll();
   }
}

TEST_F(PciWindows, AttributesDescribeTheDeviceItsAncestorsAndItsResources)
{
   device()->set(kDevDMAChannels, listOf<tDevSignal>({{kSignalAssigned, 4}, {kSignalAssigned, 6}}), nullptr);
   device()->set(kDevDMARequests, listOf<tDevSignal>({{kSignalSpecified, 9}}), nullptr);
   // The request is merely specified and not assigned, which turns the opening into a warning.
   iBus* const bus = open(kWarningResourceSpecified);

   struct tCase {
      u32 attribute, index;
      std::int64_t expected;
   };
   // Resources come in threes: how many there are, which position a number has, and which number
   // is at a position. Positions start at 1. For the channels 4 and 6, attribute 8 gives 2,
   // attribute 9 turns channel 6 into position 2 and attribute 10 turns position 1 into channel 4.
   // The count ignores its index. For the first attributes, index 1 means the parent.
   for (auto [attribute, index, expected] : {tCase{0, 0, 0},
                                             {1, 0, 3},
                                             {2, 0, 0},
                                             {3, 0, 7},
                                             {1, 1, 0},
                                             {1, 9, kStatusInvalidAttribute},
                                             {5, 9, 1},
                                             {6, 11, 1},
                                             {7, 1, 11},
                                             {7, 0, kStatusInvalidAttribute},
                                             {7, 2, kStatusInvalidAttribute},
                                             {8, 0, 2},
                                             {9, 6, 2},
                                             {9, 5, kStatusInvalidAttribute},
                                             {10, 1, 4},
                                             {11, 0, 1},
                                             {12, 9, 1},
                                             {13, 1, 9},
                                             {14, 0, device()->get(kDevHandle)},
                                             {15, 0, kStatusInvalidAttribute},
                                             {0x76000000, 0, kStatusInvalidAttribute},
                                             {0x76000002, 0, kStatusNotPresent}}) {
      EXPECT_EQ(answer(bus, tBusAttribute32Bit(attribute), index), expected) << attribute << " " << index;
   }
   // The assigned channel is reported without remark, the request that is only specified with a
   // warning.
   EXPECT_EQ(STATUS_OF(bus->get(kBusAttributeDMAChannelNumber, 1, status)), 0);
   EXPECT_EQ(STATUS_OF(bus->get(kBusAttributeDMARequestNumber, 1, status)), kWarningResourceSpecified);

   EXPECT_EQ(bus->get(kBusAttributeBusType, 0, nullptr), kBusTypePCI);
   EXPECT_EQ(bus->get(kBusAttributeBusType, 1, nullptr), kBusTypeHost);
   EXPECT_EQ(STATUS_OF(EXPECT_EQ(bus->get(tBusAttributeEnumerated(1), 0, status), kCodeUnknown)),
             kStatusInvalidAttribute);

   // Set while the bus object is open, and seen by it at once, because the question goes to the
   // device each time.
   device()->set(kDevRAM, listOf<tDevAddress>({{kSpaceVXIA24, 0, 0x200000, 0x100}}), nullptr);
   EXPECT_EQ(answer(bus, kBusAttributeRAMOffset), 0x200000);
   EXPECT_EQ(answer(bus, kBusAttributeRAMSpace), 2);
}

TEST_F(PciWindows, ResourcesNeedThePartnerDeviceToExist)
{
   iBus* const bus = open();
   iDevice* partner = iDeviceTree::getDeviceTree()->newDeviceObject();
   // User data is a header followed directly by its content, so the structure puts the handle
   // right behind the header, whose size counts the content alone.
   struct {
      tDevUserData header{kUserDataVolatile, sizeof(u32)};
      u32 handle;
   } const record{.handle = partner->get(kDevHandle)};
   device()->set(kUserDataKeyPartnerDevice, &record.header, nullptr);
   EXPECT_EQ(answer(bus, kBusAttributeInterruptCount), 1);

   iDeviceTree::getDeviceTree()->deleteDeviceObject(partner);
   // The partner is looked up with every question, so deleting it takes effect on a bus object
   // that is already open.
   EXPECT_EQ(answer(bus, kBusAttributeInterruptCount), kStatusNotPresent);
}

TEST_F(PciWindows, AnotherVendorsBoardIsNeverTreatedAsTheMakers)
{
   // The class and the retry value would make the module set up the chip of one of the maker's
   // boards.
   device()->set(kDevClass, kDeviceClassGPIB, nullptr);
   device()->set(kDevZantRetry, 5, nullptr);
   std::ranges::fill(board->windowBytes(0), std::byte{0x5A});

   iBus* const bus = open();
   u8 buffer[4];
   u32 size = sizeof buffer;
   auto const before = nSim::now();
   EXPECT_EQ(STATUS_OF(bus->get(0, buffer, size, status)), kStatusNotPresent);
   // Simulated time moves with register accesses, so an unchanged clock rules out reads too. The
   // pattern below rules out writes.
   EXPECT_EQ(nSim::now(), before) << "a register access takes time";
   EXPECT_EQ(std::ranges::count(board->windowBytes(0), std::byte{0x5A}), 0x1000);
   EXPECT_EQ(answer(bus, kBusAttributeDMAChannelCount), 0);
}

/// A bridge where the board would be. Its header has two base-address registers, then its bus numbers and the ranges
/// that it forwards.
class BridgeWindows : public tFlavorTest {
protected:
   // Plugged in place of a board, so that device() and open() work on the bridge itself.
   nSim::tPciBridge& bridge = plug<nSim::tPciBridge>(0, 1);
};

TEST_F(BridgeWindows, AreTheTwoRegistersOfItsHeader)
{
   constexpr unsigned kMemoryBaseAndLimit = 0x20;
   // In an ordinary header, offset 0x20 is base-address register 4. For a bridge it must not be
   // taken for a window.
   bridge.poke(kMemoryBaseAndLimit, 4, 0xE000E000);
   u32 const registers = bridge.addMemoryWindow(1, 0x1000);
   device()->set(kDevMemorySpace, listOf<tDevAddress>({{.offset = registers, .byteCount = 0x1000}}), nullptr);

   struct tCase {
      u32 type, occurrence;
      std::int64_t size;
   };
   iBus* const bus = open();
   ASSERT_NE(bus, nullptr);
   // Register 1 is number 3, as on a board. Numbers that would belong to registers a bridge lacks
   // are not present, up to 7.
   for (auto [type, occurrence, size] : {tCase{1, 1, 0x10000},
                                         {1, 2, kStatusNotPresent},
                                         {1, 3, 0x1000},
                                         {1, 4, kStatusNotPresent},
                                         {1, 7, kStatusNotPresent},
                                         {3, 1, 0x1000},
                                         {3, 2, kStatusInvalidValue},
                                         {4, 1, kStatusInvalidValue}}) {
      EXPECT_EQ(answer(bus, kBusAttributeWindowSize, tBusWindowType(type), occurrence), size) << type << occurrence;
   }
   EXPECT_EQ(answer(bus, kBusAttributeWindowBusAddress, kBusWindowMemory, 1), registers);
}

TEST_F(BridgeWindows, TheMakersBridgeReadsItsSubsystemWhenItsBusObjectIsMade)
{
   constexpr u8 kSubsystem = 0x0D;
   unsigned const entry = bridge.addCapability(kSubsystem, {0xBBBBAAAA});
   attach();
   // Lets the PCI flavor serve this bridge type as well. The call at the end of the test takes the
   // registration back.
   sBusManager->registerBusFlavor(kBridgeTypeSync, _createBusFlavorPCI, nullptr);

   // The identifiers differ from those in the entry at attach time and between the rounds, so a
   // value left over from an earlier reading would fail. 0xDDDDCCCC splits into vendor 0xCCCC and
   // product 0xDDDD.
   for (auto [bridgeType, identifiers] : {std::pair{kBusTypePCI, 0xDDDDCCCC}, {kBridgeTypeSync, 0xFFFFEEEE}}) {
      device()->set(kDevBridgeType, bridgeType, nullptr);
      bridge.poke(entry + 4, 4, identifiers);
      open();
      EXPECT_EQ(device()->get(kDevSubsystemVendorNumber), identifiers & 0xFFFF);
      EXPECT_EQ(device()->get(kDevSubsystemProductNumber), identifiers >> 16);
      closeAll();
   }
   sBusManager->unregisterBusFlavor(kBridgeTypeSync, _createBusFlavorPCI, nullptr);
}

} // namespace
