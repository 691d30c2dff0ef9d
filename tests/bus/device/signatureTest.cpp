#include "bus/device/tDeviceTest.h"

namespace {

using Signature = tDeviceTest;

TEST_F(Signature, EveryBusHasItsOwnForms)
{
   tWrites const common{{kDevActualVendorNumber, 0xAAAA},
                        {kDevActualProductNumber, 0xBBBB},
                        {kDevProductNumber, 0x1234},
                        {kDevSubsystemProductNumber, 0x1234},
                        {kDevBusNumber, 3},
                        {kDevSocketNumber, 0x1A},
                        {kDevFunctionNumber, 1},
                        {kDevRevisionNumber, 2},
                        {kDevSerialNumber, 0xC0FFEE},
                        {kDevSerialNumberHigh, 0x77},
                        {kDevBridgeNumber, 0x0A000001},
                        {kDevUSBInterface, 0x102}};
   tWrite const path{kDevSlotPathUniquifier, std::string{"\0\x1A", 2}};
   tWrite const tolv{kDevBusVariant, fourCC("tolv")};

   // Without a numeric text of its own, a case has the same text in both forms.
   struct tCase {
      char const (&bus)[5];
      tWrites extra;
      std::uint64_t value;
      char const* text;
      char const* numericText = text;
   };
   tCase const cases[] = {
      {" pci", {path}, 0x12340002'00000000, "PCI:1234:1234:00-1a", "12340002000003d1"},
      {" pci", {{kDevSubsystemProductNumber, 0x5678}}, 0x12340002'00000000, "PCI:1234:5678", "12340002567803d1"},
      {"card", {{kDevBusVariant, fourCC(" sim")}}, 0x12340011'00000000, "CRD:SIM:1234:1234", "12340011000003d1"},
      {" pci", {{kDevBusVariant, fourCC("1394")}}, 0x1234000E'00C0FFEE, "1234000e00c0ffee"},
      {"iisa", {}, 0x12340003'01C0FFEE, "1234000301c0ffee"},
      {" isa", {}, 0x12340004'00000000, "1234000400000000"},
      {" isa", {{kDevIOSpace, range(0x100000300, 8)}}, 0x12340004'00000300, "1234000400000300"},
      {" vxi", {{kDevRAM, range(0x200000, 8)}}, 0x1234000B'00200000, "1234000b00200000"},
      {"pccd", {}, 0x12340007'0000031A, "123400070000031a"},
      {" 232", {}, 0x1234000A'00000003, "1234000a00000003"},
      {"1284", {}, 0x12340009'00000003, "1234000900000003"},
      {"1394", {}, 0x00000077'00C0FFEE, "0000007700c0ffee"},
      {"tulp", {}, 0x12340010'00001EA2, "1234001000001ea2"},
      {" usb", {}, 0x1234000D'00C0FFEE, "1234000d00c0ffee"},
      {" usb", {tolv, {kDevSerialIdentifier, "USB:0070"}}, 0x1234000D'00000000, "USB:0070:aaaa:1234:02"},
      {" usb", {tolv, {kDevSerialIdentifier, "USB:0000"}}, 0x1234000D'00000000, "USB:NOSERIAL:0003:0001:aaaa:1234:02"},
      {"pers", {path}, 0x12340001'00000000, "PER:00-1a"},
      {"pers", {}, 0x12340001'00000000, "PER"},
      {"ipv4", {}, 0x12340001'00000000, "IPv4:aaaa:bbbb:10.0.0.1", "IPv4:????"},
      {"ipv4", {{kDevSerialIdentifier, ""}}, 0x12340001'00000000, "IPv4:aaaa:bbbb:", "IPv4:10.0.0.1"},
      {"mvox", {}, 0x12340014'00000000, "1234001400000000"},
      {" 422", {}, 0, "0000000000000000"},
      {"host", {}, 0, "0000000000000000"},
   };

   for (tCase const& each : cases) {
      SCOPED_TRACE(each.text);
      tDevice& device = newDevice(common);
      write(device, {kDevBusType, fourCC(each.bus)});
      for (tWrite const& change : each.extra) write(device, change);

      i32 status = 0;
      u64 value;
      tSSString text{"stale"};
      device._generateSignature(value, text, tSignatureForm::kString, &status);
      EXPECT_EQ(value.value(), each.value);
      EXPECT_STREQ(text.c_str(), each.text);

      device._generateSignature(value, text, tSignatureForm::kNumeric, &status);
      EXPECT_STREQ(text.c_str(), each.numericText);
      EXPECT_EQ(status, 0);
   }
}

TEST_F(Signature, AChassisModuleIsNamedAfterItsChassis)
{
   tDevice& chassis = newBoard();
   write(chassis, {kDevBridgeType, kBusTypeChassisModule});
   insert(chassis);

   tDevice& module =
      insert(newDevice({{kDevBusType, kBusTypeChassisModule}, {kDevProductNumber, 0x70AB}, {kDevSlotNumber, 5}}));
   EXPECT_EQ(stringOf(module, kDevSignatureString), "PCI:SIM:1234:5678:18-00-00:70ab:05");
}

} // namespace
