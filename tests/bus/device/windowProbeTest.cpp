#include "bus/device/deviceServices.h"
#include "bus/device/tDeviceTest.h"
#include "hardware/tPciBus.h"

#include <qvzor/bus.h>

namespace {

using namespace nSim::nConfig;

/// A card at 0:3.0 with a 32-bit memory window, an I/O window and a 64-bit memory window.
class WindowProbe : public tDeviceTest {
protected:
   void buildMachine() override
   {
      card = &nSim::pciBus().add({0, 3, 0}, {.vendor = 0x1234, .device = 0x5678});
      card->presetBar(0, 0xF0000000, 0x10000);
      card->presetBar(1, 0xE001, 0x100);
      card->presetBar(2, 0x1E000000C, 0x100000);
   }

   static tDevice& describeCard(u32 socket = 3)
   {
      return newDevice({{kDevBusType, kBusTypePCI},
                        {kDevSocketNumber, socket},
                        {kDevActualVendorNumber, 0x1234},
                        {kDevActualProductNumber, 0x5678}});
   }

   std::vector<std::uint32_t> configSpace() const
   {
      std::vector<std::uint32_t> words;
      for (unsigned offset = 0; offset < card->kConfigSize; offset += 4) words.push_back(card->peek(offset));
      return words;
   }

   /// Fails the test when a register is sized while the card decodes its kind of window.
   void watchSizing()
   {
      card->onConfigAccess = [this](unsigned offset, std::optional<std::uint32_t> written) {
         if (written != 0xFFFFFFFF) return;
         EXPECT_FALSE(card->peek(kCommand, 2) & (offset == kFirstBar + 4 ? kDecodeIo : kDecodeMemory)) << offset;
      };
   }

   static void expectWindows(iDevice& device)
   {
      EXPECT_THAT(device.get(kDevMemorySpace, nullptr),
                  ElementsAre(range(0xF0000000, 0x10000), range(0x1E0000000, 0x100000)));
      EXPECT_THAT(device.get(kDevIOSpace, nullptr), ElementsAre(range(0xE000, 0x100)));
   }

   nSim::tPciFunction* card = nullptr;
};

TEST_F(WindowProbe, TheFirstReadFindsTheWindowsAndLeavesTheCardAsItWas)
{
   tSSVector<iDevice*> const scanned =
      tree().findDeviceObjects(iDeviceTree::kFindDescendants, &describeCard(), nullptr, nullptr);
   ASSERT_EQ(scanned.size(), 1u);
   auto const before = configSpace();
   watchSizing();

   tOwned<tDevAddressList> const memory{iDevice_getAddress(scanned[0], kDevMemorySpace, nullptr)};
   EXPECT_EQ(memory->count, 2u);
   EXPECT_EQ(configSpace(), before);

   auto const accesses = nSim::callCount(nSim::kAnyConfigAccess);
   expectWindows(*scanned[0]);
   EXPECT_EQ(nSim::callCount(nSim::kAnyConfigAccess), accesses);
}

TEST_F(WindowProbe, AWindowOf4GiBOrMoreIsSizedByItsHighWord)
{
   card->presetBar(4, 0x400000004, 0x200000000);
   EXPECT_EQ(describeCard().get(kDevMemorySpace, nullptr).back(), range(0x400000000, 0x200000000));
}

TEST_F(WindowProbe, SomeDevicesAreNeverSized)
{
   tDevice* const devices[] = {&describeCard(), &describeCard(), &describeCard(), &describeCard(/* absent */ 9)};
   write(*devices[0], {kDevBridgeNumber, 5});
   write(*devices[1], {kDevBusVariant, kBusVariantSimulated});
   write(*devices[2], {kDevMemorySpace, range(0x1000, 0x10)});

   auto const writes = nSim::callCount(nSim::kConfigWrite);
   for (tDevice* device : devices) EXPECT_EQ(STATUS_OF(EXPECT_THAT(device->get(kDevIOSpace, status), IsEmpty())), 0);
   EXPECT_EQ(nSim::callCount(nSim::kConfigWrite), writes);
}

TEST_F(WindowProbe, ABridgeToBusZeroIsKnownByItsHeader)
{
   constexpr unsigned kIOBaseAndLimit = 0x1C;
   nSim::pciBus().add<nSim::tPciBridge>({0, 1, 0}, 0, 0).poke(kIOBaseAndLimit, 2, 0xF0);
   tDevice& bridge = describeCard(/* socket */ 1);
   tDevice& endpoint = describeCard();
   for (tDevice* device : {&bridge, &endpoint}) write(*device, {kDevBridgeType, kBusTypePCI});

   auto const writes = nSim::callCount(nSim::kConfigWrite);
   EXPECT_EQ(STATUS_OF(EXPECT_THAT(bridge.get(kDevMemorySpace, status), IsEmpty())), 0);
   EXPECT_EQ(nSim::callCount(nSim::kConfigWrite), writes);
   expectWindows(endpoint);
}

TEST_F(WindowProbe, AReservedKindOfRegisterIsAHardwareFault)
{
   card->presetBar(4, 0xD0000002, 0x1000);
   tDevice& device = describeCard();
   for (auto index : {kDevIOSpace, kDevMemorySpace})
      EXPECT_EQ(STATUS_OF(EXPECT_THAT(device.get(index, status), IsEmpty())), kStatusHardwareFault);
}

TEST_F(WindowProbe, NothingIsWrittenThatCouldNotBeReadFirst)
{
   auto const before = configSpace();
   watchSizing();

   for (u32 nth = 1;; ++nth) {
      SCOPED_TRACE(nth);
      tDevice& device = describeCard();
      auto const writes = nSim::callCount(nSim::kConfigWrite);

      nSim::failCall(nSim::kConfigRead, nth);
      i32 const result = STATUS_OF(device.get(kDevIOSpace, status));
      if (nSim::stopFailing() == 0) break;

      EXPECT_EQ(result, kStatusOSError);
      EXPECT_EQ(configSpace(), before);

      // The first two reads are those of the first register and of the command word.
      EXPECT_EQ(nSim::callCount(nSim::kConfigWrite) == writes, nth <= 2);
      expectWindows(device);
   }
}

TEST_F(WindowProbe, NothingIsSizedWhenDecodingCouldNotBeTurnedOff)
{
   tDevice& device = describeCard();
   watchSizing();
   nSim::failCall(nSim::kConfigWrite);
   EXPECT_EQ(STATUS_OF(device.get(kDevIOSpace, status)), kStatusOSError);
}

TEST_F(WindowProbe, ALackOfMemoryLosesNoWindow)
{
   underAllocationFailures([&](tAllocationFault& fault) {
      tDevice& device = describeCard();
      fault.during([&] { device.get(kDevIOSpace, nullptr); });
      expectWindows(device);
   });
}

TEST_F(WindowProbe, PresenceNeedsTheVendorAndEitherProductNumber)
{
   struct tCase {
      tWrites changes;
      bool present;
   };
   tCase const cases[] = {
      {{}, true},
      {{{kDevProductNumber, 0x9999}}, true},
      {{{kDevActualProductNumber, 0}, {kDevProductNumber, 0x5678}}, true},
      {{{kDevActualProductNumber, 0x9999}}, false},
      {{{kDevActualVendorNumber, 0x4321}}, false},
      {{{kDevSocketNumber, 9}, {kDevActualVendorNumber, 0xFFFF}, {kDevActualProductNumber, 0xFFFF}}, false},
      {{{kDevSocketNumber, 9}, {kDevBusVariant, kBusVariantSimulated}}, true},
   };
   for (tCase const& each : cases) {
      tDevice& device = describeCard();
      for (tWrite const& change : each.changes) write(device, change);
      EXPECT_EQ(_isPCIDevicePresent(device), each.present) << &each - cases;
   }
}

using DeviceBusObject = tDeviceTest;

TEST_F(DeviceBusObject, IsSharedAndGoesBackOnlyToItsOwnDevice)
{
   tDevice& device = insert(newDevice({{kDevBusType, kBusTypeSimulated}}));
   tDevice& other = insert(newDevice({{kDevBusType, kBusTypeSimulated}}));

   iBus* first = device.newBusObject(nullptr);
   iBus* second = device.newBusObject(nullptr);
   ASSERT_NE(first, nullptr);
   EXPECT_EQ(first, second);

   EXPECT_EQ(STATUS_OF(other.deleteBusObject(first, status)), kStatusInvalidParameter);
   EXPECT_EQ(STATUS_OF(device.deleteBusObject(first, status)), 0);
   EXPECT_EQ(STATUS_OF(device.deleteBusObject(first, status)), kStatusInvalidObject);
   EXPECT_EQ(STATUS_OF(device.deleteBusObject(second, status)), 0);
}

} // namespace
