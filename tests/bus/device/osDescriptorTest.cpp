#include "bus/device/tDeviceTest.h"

namespace {

using tBytes = std::vector<u8>;

class OSDescriptor : public tDeviceTest {
protected:
   void put(u32 offset, tBytes const& bytes) { std::ranges::copy(bytes, descriptor.bytes + offset); }

   tDevice& build(u8 legacyBus, i32 expectedStatus = 0)
   {
      put(0x008, {0, 0, 0, legacyBus, 0, 0, 0, 1});
      tDevice& device = newDevice();
      EXPECT_EQ(STATUS_OF(device.buildFromDeviceDescriptor(0x55, &descriptor, status)), expectedStatus);
      return device;
   }

   static tBytes at(tDeviceOSDescriptor const& record, u32 offset, u32 size)
   {
      return {record.bytes + offset, record.bytes + offset + size};
   }

   static tBytes osAttribute(iDevice& device, tDevAttributeOS code, u32 size)
   {
      tOwned<u8> const bytes{static_cast<u8*>(device.get(code, nullptr))};
      return bytes ? tBytes{bytes.get(), bytes.get() + size} : tBytes{};
   }

   tDeviceOSDescriptor descriptor;
};

TEST_F(OSDescriptor, BuildsAPCIDevice)
{
   put(0x010, {0x12, 0x34, 0x56, 0x78, 1, 0, 0, 0, 0x21});
   put(0x01C, {0, 0, 0, 5, 0x00, 0x09});
   put(0x034, {2, 5, 9});
   put(0x040, {0, 1, 0, 0});
   put(0x054, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE0, 0});
   put(0x0A8, {0, 0, 0, 0, 0, 0, 1, 0});
   put(0x108, {'g', 'p', 'i', 'b', 1, 0, 0, 0, 0, 0, 0, 1, 0xE0, 0, 0, 0});
   put(0x160, {0, 0, 0, 0, 0, 0x10, 0, 0});
   put(0x1C8, {3, 4, 1, 2, 0x03, 0x01, 0xAB, 0xCD, 0x00, 0x07});
   tDevice& device = build(2);

   for (auto [index, value] : {std::pair<tDevAttribute32Bit, u32>{kDevVendorNumber, 0x1234},
                               {kDevProductNumber, 0x5678},
                               {kDevSubsystemVendorNumber, 0xABCD},
                               {kDevSubsystemProductNumber, 7},
                               {kDevBusNumber, 3},
                               {kDevSocketNumber, 4},
                               {kDevFunctionNumber, 1},
                               {kDevRevisionNumber, 2},
                               {kDevZantRetry, 5},
                               {kDevDMAFeatures, 0xF2000000}})
      EXPECT_EQ(device.get(index), value) << index;
   EXPECT_EQ(device.get(kDevBusType), kBusTypePCI);
   EXPECT_EQ(device.get(kDevClass), kDeviceClassGPIB);
   EXPECT_THAT(device.get(kDevInterrupts, nullptr), ElementsAre(tDevSignal{0, 0x21}));
   EXPECT_THAT(device.get(kDevDMARequests, nullptr), ElementsAre(tDevSignal{1, 5}, tDevSignal{0, 9}));
   EXPECT_THAT(device.get(kDevIOSpace, nullptr), ElementsAre(range(0xE000, 0x100)));
   EXPECT_THAT(device.get(kDevMemorySpace, nullptr), ElementsAre(range(0x1E0000000, 0x100000)));
   EXPECT_EQ(*tOwned<u32>{static_cast<u32*>(device.get(kDevOSHandle, nullptr))}, 0x55u);
}

TEST_F(OSDescriptor, EachBusReadsItsOwnPart)
{
   put(0x020, {0x00, 0x06});
   put(0x1C8, {0x81, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x02, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10});

   struct tCase {
      u8 bus;
      tDevAttribute32Bit index;
      u32 value;
   };
   for (auto [bus, index, value] : {tCase{3, kDevSerialNumber, 0x81020304},
                                    {3, kDevFunctionNumber, 0x020A0B0C},
                                    {4, kDevBusNumber, 0},
                                    {7, kDevBusNumber, 0x0102},
                                    {7, kDevSocketNumber, 0x0304},
                                    {7, kDevDMAFeatures, 0x0C000000},
                                    {9, kDevBusNumber, 0x81020304},
                                    {10, kDevBusNumber, 0x81020304},
                                    {11, kDevSocketNumber, 0x0D0E},
                                    {13, kDevSerialNumber, 0},
                                    {16, kDevBusNumber, 0x81020304},
                                    {16, kDevSocketNumber, 0x05060708},
                                    {16, kDevRevisionNumber, 0x020A0B0C}})
      EXPECT_EQ(build(bus).get(index), value) << "bus " << +bus << ", attribute " << index;

   EXPECT_THAT(osAttribute(build(7), kDevOSDeviceInfo, 8), ElementsAre(5, 6, 7, 8, 2, 0xA, 0xB, 0xC));
   EXPECT_THAT(osAttribute(build(7), kDevOSMemoryInfo, 4), ElementsAre(0xD, 0xE, 0xF, 0x10));
   EXPECT_THAT(build(11).get(kDevRAM, nullptr), ElementsAre(range(0x81020304, 0x05060708, kSpaceVXIA24)));
   EXPECT_THAT(build(11).get(kDevInterrupts, nullptr), ElementsAre(tDevSignal{0, 0x0A}));
}

TEST_F(OSDescriptor, SomeBusesCannotBeBuilt)
{
   // The addresses of the names lead nowhere, and the build must end before it follows them.
   put(0x1CC, {0, 0, 0, 9});
   put(0x1E0, tBytes(20, 0x01));
   tDevice& serial = build(14, kStatusNotSupported);
   EXPECT_EQ(serial.get(kDevSerialNumber), 9u);
   EXPECT_EQ(serial.get(kDevMaxTransferSpeed), 0x01010101u);
   EXPECT_EQ(serial.get(kDev1394BaseAddress), 0u);

   for (auto [bus, stored] : {std::pair{15, kBusTypeHost}, {17, kCodeUnknown}}) {
      nSim::takeConsole();
      EXPECT_EQ(build(u8(bus), kStatusInvalidValue).get(kDevBusType), stored);
      EXPECT_THAT(nSim::takeConsole(), HasSubstr("buildFromDeviceDescriptor: Error building device. status=-50003\n"));
   }
   EXPECT_EQ(STATUS_OF(newDevice().buildFromDeviceDescriptor(1, nullptr, status)), kStatusInvalidObject);
}

TEST_F(OSDescriptor, ABuildThatRunsOutOfMemorySaysSoInOneLine)
{
   put(0x008, {0, 0, 0, 4, 0, 0, 0, 1});
   underAllocationFailures([&](tAllocationFault& fault) {
      tDevice& device = newDevice();
      nSim::takeConsole();
      i32 status = 0;
      fault.during([&] { device.buildFromDeviceDescriptor(1, &descriptor, &status); });

      EXPECT_THAT(nSim::takeConsole(),
                  testing::MatchesRegex(status == 0 ? ""
                                                    : "[^\n]*buildFromDeviceDescriptor: "
                                                      "(Memory full|Error building device)\\. status=-50352\n"));
   });
}

TEST_F(OSDescriptor, ListsStayInsideTheirFieldsBothWays)
{
   for (u32 count : {0x014, 0x034, 0x054, 0x10C}) put(count, {255});
   tDevice& built = build(4);
   EXPECT_EQ(built.get(kDevInterrupts, nullptr).size(), 6u);
   EXPECT_EQ(built.get(kDevDMAChannels, nullptr).size(), 8u);
   EXPECT_EQ(built.get(kDevIOSpace, nullptr).size(), 10u);
   EXPECT_EQ(built.get(kDevMemorySpace, nullptr).size(), 10u);

   tSSVector<tDevSignal> signals;
   tSSVector<tDevAddress> ranges;
   for (int i = 0; i < 300; ++i) signals.push_back({1, 0xEE}), ranges.push_back(range(~0ull, ~0ull));
   tDevice& device = newDevice();
   for (auto index : {kDevInterrupts, kDevDMAChannels}) device.set(index, signals, nullptr);
   for (auto index : {kDevIOSpace, kDevMemorySpace}) device.set(index, ranges, nullptr);

   tDeviceOSDescriptor const& record = *device._getLegacyConfiguration(nullptr);
   EXPECT_THAT(at(record, 0x014, 9), ElementsAre(6, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0, 0));
   EXPECT_THAT(at(record, 0x04E, 7), ElementsAre(0, 1, '?', '?', '?', '?', 10));
   EXPECT_THAT(at(record, 0x0F7, 2), ElementsAre(0xFF, 0));
   EXPECT_THAT(at(record, 0x1AF, 2), ElementsAre(0xFF, 0));
}

TEST_F(OSDescriptor, TheDevicesOwnRecordShowsItsAttributes)
{
   tWrites const common{{kDevProductNumber, 0x11223344},
                        {kDevSerialNumber, 0x0A0B0C0D},
                        {kDevBusNumber, 0x103},
                        {kDevSocketNumber, 4},
                        {kDevFunctionNumber, 1},
                        {kDevRevisionNumber, 2},
                        {kDevIOSpace, range(0xE000, 0x100)},
                        {kDevRAM, range(0x200000, 0x10000, 2)},
                        {kDevInterrupts, tDevSignal{1, 11}}};

   struct tCase {
      u32 bus;
      u8 number;
      tBytes part;
   };
   for (auto [bus, number, part] : {tCase{kBusTypePCI, 2, {3, 4, 1, 2}},
                                    {kBusTypeCardBus, 17, {}},
                                    {kBusTypeRS485, 1, {0, 0, 1, 3}},
                                    {kBusTypeUSB, 13, {0, 0, 0, 0, 0xA, 0xB, 0xC, 0xD}},
                                    {kBusTypeISAPlugAndPlay, 3, {0xA, 0xB, 0xC, 0xD}},
                                    {kBusTypePCCard, 7, {0, 0, 0, 4}},
                                    {kBusTypeTulp, 16, {0, 0, 1, 3, 0, 0, 0, 4, 0, 0, 0, 2}},
                                    {kBusTypeVXI, 11, {0, 0x20, 0, 0, 0, 1, 0, 0, 2, 11, 0, 0, 0, 4}}}) {
      SCOPED_TRACE(+number);
      tDevice& device = newDevice(common);
      write(device, {kDevBusType, bus});

      tDeviceOSDescriptor const& record = *device._getLegacyConfiguration(nullptr);
      EXPECT_EQ(at(record, 0x008, 14), (tBytes{0, 0, 0, number, 0, 0, 0, 1, 0x11, 0x22, 0x33, 0x44, 1, 11}));
      EXPECT_THAT(at(record, 0x020, 2), ElementsAre(0, 1));
      EXPECT_THAT(at(record, 0x054, 12), ElementsAre(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE0, 0));
      EXPECT_THAT(at(record, 0x1C0, 4), ElementsAre(0xA, 0xB, 0xC, 0xD));
      part.resize(16);
      EXPECT_EQ(at(record, 0x1C8, 16), part);
   }
}

TEST_F(OSDescriptor, AResourceWriteRebuildsTheRecordOnceTheSystemKnowsTheDevice)
{
   tDevice& board = insert(newBoard());
   tDeviceOSDescriptor const& record = *board._getLegacyConfiguration(nullptr);

   write(board, {kDevInterrupts, tDevSignal{0, 5}});
   EXPECT_THAT(at(record, 0x014, 2), ElementsAre(0, 0));

   u32 osHandle = 1;
   board.set(kDevOSHandle, sizeof osHandle, &osHandle, nullptr);
   write(board, {kDevInterrupts, tDevSignal{0, 6}});
   EXPECT_THAT(at(record, 0x014, 2), ElementsAre(1, 6));

   tree().removeDeviceObject(&board, nullptr);
   write(board, {kDevInterrupts, tDevSignal{0, 7}});
   EXPECT_THAT(at(record, 0x014, 2), ElementsAre(1, 6));
}

TEST_F(OSDescriptor, LegacyNumbersTranslateBothWaysButForCardBus)
{
   std::string_view const codes[] = {"",     "????", " pci", "iisa", " isa", "",     "", "pccd", "", "1284", " 232",
                                     " vxi", " nec", " usb", "1394", "host", "tulp", "", "",     "", "mvox", ""};
   for (u32 number = 0; number < std::size(codes); ++number) {
      i32 status = 0;
      tDevEnumeratedAttributes const code = tDevice::translateOldBusTypeToNewBusType(number, &status);
      bool const known = !codes[number].empty();
      EXPECT_EQ(code, loadBigEndian<u32>(known ? codes[number].data() : "????")) << number;
      EXPECT_EQ(status, known ? 0 : kStatusInvalidValue) << number;
      EXPECT_EQ(tDevice::translateNewBusTypeToOldBusType(code, &status), known ? number : 1);
   }

   i32 status = 0;
   EXPECT_EQ(tDevice::translateNewBusTypeToOldBusType(kBusTypeCardBus, &status), 17u);
   EXPECT_EQ(tDevice::translateNewBusTypeToOldBusType(kBusTypeRoot, &status), 1u);
   EXPECT_EQ(status, 0);
   EXPECT_EQ(tDevice::translateOldBusTypeToNewBusType(2, nullptr), kCodeUnknown);
   EXPECT_EQ(tDevice::translateNewBusTypeToOldBusType(kBusTypePCI, nullptr), 1u);
}

} // namespace
