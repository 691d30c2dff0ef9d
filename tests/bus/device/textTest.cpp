#include "bus/device/deviceServices.h"
#include "bus/device/tDeviceTest.h"

namespace {

using DeviceText = tDeviceTest;

std::string textOf(iDevice& device)
{
   tSSString text;
   EXPECT_EQ(STATUS_OF(device.toString(text, status)), 0);
   return text.c_str();
}

constexpr std::string_view kFreshDevice = R"(Manufacturer Name:            Unknown
Product Name:                 Unknown
Device Handle:                0xc0000100 (3221225728)
Vendor Number:                0x00000000 (0)
Actual Vendor Number:         0x00000000 (0)
Product Number:               0x00000000 (0)
Actual Product Number:        0x00000000 (0)
Subsystem Vendor Number:      0x00000000 (0)
Subsystem Product Number:     0x00000000 (0)
Serial Number Highbits(64-33):0x00000000 (0)
Serial Number(bits 32-1):     0x00000000 (0)
Host Name                     Unknown
Signature String              Unknown
Serial Identifier             Unknown
Bus Number:                   0x00000000 (0)
Socket Number:                0x00000000 (0)
Function Number:              0x00000000 (0)
Revision Number:              0x00000000 (0)
Bridge Number:                0x00000000 (0)
Chassis Number:               0xffffffff (4294967295)
Slot Number:                  0xffffffff (4294967295)
Host Bridge number:           0x00000000 (0)
)"
                                          "Slot Path Uniquifier:         \n"
                                          "Signal Interrupts:            \n"
                                          "                              None\n"
                                          "DMA Channels:                 \n"
                                          "                              None\n"
                                          "DMA Requests:                 \n"
                                          "                              None\n"
                                          "I/O Space:                    \n"
                                          "                              None\n"
                                          "Memory Space:                 \n"
                                          "                              None\n"
                                          "Bus Variant:                  'pure'\n"
                                          "ZANT Retry:                   0xffffffff (4294967295)\n";

TEST_F(DeviceText, IsMeasuredByOneCallAndCopiedByAnother)
{
   tDevice& device = newDevice({{kDevHandle, 0xC0000100}});
   i32 status = 0;

   u32 size = 0;
   iDevice_toString(&device, nullptr, &size, &status);
   ASSERT_EQ(size, 1435u);

   for (u32 room : {1435, 1434}) {
      std::vector<char> buffer(room, '#');
      size = room;
      iDevice_toString(&device, buffer.data(), &size, &status);
      EXPECT_EQ(buffer.data(), kFreshDevice.substr(0, room - 1));
      EXPECT_EQ(size, 1435u);
   }
   EXPECT_EQ(status, 0);
}

TEST_F(DeviceText, NeedsASizeAndABufferToGoWithIt)
{
   tDevice& device = newDevice();
   u32 size = 1;
   EXPECT_EQ(STATUS_OF(iDevice_toString(&device, nullptr, &size, status)), kStatusInvalidObject);
   EXPECT_EQ(STATUS_OF(iDevice_toString(&device, nullptr, nullptr, status)), kStatusInvalidObject);
}

TEST_F(DeviceText, ShowsEachKindOfValue)
{
   std::string const longName(200, 'n');
   tDevice& device = newDevice({{kDevBusType, kBusTypePCI},
                                {kDevProductName, longName.c_str()},
                                {kDevSlotPathUniquifier, "\x01\xAB"},
                                {kDevIOSpace, range(0x10000E000, 0x100)},
                                {kDevMaxTransferSpeed, 2500},
                                {kDevMaxLinkWidth, 4}});
   device.set(kDevInterrupts, vectorOf<tDevSignal>({{0, 11}, {2, 12}, {1, 13}}), nullptr);

   std::string const text = textOf(device);
   EXPECT_THAT(text, HasSubstr("Product Name:                 " + longName + "\n"));
   EXPECT_THAT(text, HasSubstr("Bus Type:                     ' pci'\n"));
   EXPECT_THAT(text, HasSubstr("Slot Path:                    \n01-ab\n"
                               "Slot Path Uniquifier:         \n01-ab\n"
                               "Signal Interrupts:            \n"
                               "                              11 (specified)...\n"
                               "                              13 (specified)...\n"));
   EXPECT_THAT(text, HasSubstr("I/O Space:                    \n"
                               "                              address of offset 0x00000001::0000e000\n"
                               "                              byte count 0x00000000::00000100\n\n"));
   EXPECT_THAT(text, HasSubstr("Max Transfer Speed:           0x000009c4 (2500)\n"
                               "Max PCIExpress Link Width:    0x00000004 (4)\n"
                               "Current PCIe Link Width:      0x3f3f3f3f (1061109567)\n"));
}

TEST_F(DeviceText, LeavesOutWhatDoesNotApply)
{
   std::string const text =
      textOf(newDevice({{kDevBusType, kBusType1394}, {kDev1394BaseAddress, 16}, {kDevCurrentLinkWidth, 4}}));
   EXPECT_THAT(text, HasSubstr("1394 Base Address:            0x00000010 (16)\n"));
   EXPECT_THAT(text, Not(HasSubstr("Slot Path:")));
   EXPECT_THAT(text, Not(HasSubstr("Link Width")));
}

TEST_F(DeviceText, ALogLineNamesADeviceBySerialNumberOrSignature)
{
   tDevice& device = newDevice({{kDevProductName, "Counter"}, {kDevSignatureString, "PCI:1"}});
   tSSString text;
   _appendDeviceDescription(device, text);
   write(device, {kDevSerialNumber, 0xABC});
   _appendDeviceDescription(device, text += '|');
   EXPECT_STREQ(text.c_str(), "Counter (dev signature: \"PCI:1\"|Counter (serial num:abc)");
}

} // namespace
