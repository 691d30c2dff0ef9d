#include "hardware/tPciBus.h"
#include "inf/hardwareId.h"
#include "inf/infLoading.h"
#include "inf/tDevInfDeviceTranslator.h"
#include "support/dmaBoards.h"
#include "support/statusOf.h"
#include "support/tModuleTest.h"

#include <qvzor/core/tDevice.h>
#include <qvzor/deviceTree.h>

#include <gmock/gmock.h>

using namespace std::string_literals;
using namespace testing;

namespace {

constexpr char kFolder[] = "KELDA/System/inf/";
constexpr char kBoardId[] = "PCI\\VEN_1234&DEV_5678";

std::string infWith(std::string const& models, std::string const& rest = "[I]\n")
{
   return "[Manufacturer]\nMaker=Models\n[Models]\n" + models + "\n" + rest;
}

std::string infFor(std::string const& name, std::string const& id = kBoardId) { return infWith(name + "=I," + id); }

std::string textOf(iDevice& device, tDevAttributeString index)
{
   tSSString text;
   device.getString(index, text, nullptr);
   return text.c_str();
}

/// A PCI device outside the tree, with vendor 0x1234, device 0x5678 and subsystem product 1.
class tLooseDevice {
public:
   tLooseDevice()
   {
      _device->set(kDevBusType, kBusTypePCI, nullptr);
      _device->set(kDevActualVendorNumber, 0x1234, nullptr);
      _device->set(kDevActualProductNumber, 0x5678, nullptr);
      _device->set(kDevSubsystemProductNumber, 1, nullptr);
   }

   tLooseDevice(tLooseDevice const&) = delete;
   ~tLooseDevice() { iDeviceTree::getDeviceTree()->deleteDeviceObject(_device); }

   iDevice* operator->() const { return _device; }
   iDevice& operator*() const { return *_device; }
   tDeviceConfiguration& configuration() const { return tDevice::from(_device)->_getConfiguration(); }
   i32 match() const { return STATUS_OF(_matchDeviceToInf(*tDevice::from(_device), status)); }

private:
   iDevice* _device = iDeviceTree::getDeviceTree()->newDeviceObject();
};

class Inf : public tModuleTest {
protected:
   i32 load(std::string const& text, std::string const& name = "test.inf")
   {
      machine.writeFile(name, text);
      return STATUS_OF(_loadInfFile(("/c/" + name).c_str(), status));
   }

   /// Loads a file whose one device, the board, has these AddReg lines.
   i32 loadValues(std::string const& lines)
   {
      return load(infWith("B=I,"s + kBoardId, "[I]\nAddReg=R\n[R]\n" + lines));
   }

   /// The description that the board is given.
   static std::string match()
   {
      tLooseDevice const board;
      i32 const status = board.match();
      return status == 0 ? textOf(*board, kDevProductName) : std::to_string(status);
   }
};

TEST_F(Inf, DescribesABoardFoundAtStartUp)
{
   std::string const head = "[Manufacturer]\r\n%M%=Models\r\n[Models]\r\n";
   std::string const padding = ";" + std::string(65534 - head.size() - 20, '-') + "\r\n";
   machine.writeFile(kFolder + "a-broken.inf"s, "no section\r\n");
   machine.writeFile(kFolder + "b-vendor.inf"s, infFor("Any", "PCI\\VEN_1234"));
   machine.writeFile(kFolder + "c-board.INF"s, head + padding +
                                                  "%D1%=I,PCI\\VEN_1234&DEV_5678\r\n[I]\r\nAddReg=R\r\n[R]\r\n"
                                                  "HKR,,DeviceClass,1,6D,65,72,6C\r\nHKR,,ELC,0x10001,01,00,00,00\r\n"
                                                  "HKR,,DAR,0x10001,01,00,00,00\r\nHKR,,ZANTRetry,0x10001,7\r\n"
                                                  "[Strings]\r\nD10=Ten\r\nD1=\"One, rev; A\"\r\nM=Maker\r\n");
   nSim::pciBus().add({0, 3, 0}, {.vendor = 0x1234, .device = 0x5678, .subsystemDevice = 1});
   nSim::pciBus().add({0, 4, 0}, {.vendor = 0x1234, .device = 0x9999});
   reload();

   iDevice& board = *deviceAt({0, 3, 0});
   EXPECT_EQ(textOf(board, kDevProductName), "One, rev; A");
   EXPECT_EQ(textOf(board, kDevManufacturerName), "Maker");
   EXPECT_EQ(board.get(kDevClass), fourCC("lrem"));
   EXPECT_EQ(board.get(kDevDMAFeatures), 0xE0000000);
   EXPECT_EQ(board.get(kDevZantRetry), 0x07000000u);
   EXPECT_EQ(textOf(*deviceAt({0, 4, 0}), kDevProductName), "Any");
}

TEST_F(Inf, ABusTypeThatNoBridgeLeadsToCostsOnlyItsBoard)
{
   machine.writeFile(kFolder + "vxi.inf"s, infWith("B=I,"s + kBoardId, "[I]\nAddReg=R\n[R]\nHKR,,BusType,1,B"));
   nSim::pciBus().add({0, 3, 0}, {.vendor = 0x1234, .device = 0x5678});
   nSim::pciBus().add({0, 4, 0}, {.vendor = 0x1234, .device = 0x9999});
   reload();

   EXPECT_THAT(nSim::takeConsole(), HasSubstr("bus type of device (0,3,0). status=-50101"));
   EXPECT_NE(deviceAt({0, 4, 0}), nullptr);
}

TEST_F(Inf, ReadsOnlyRegularInfFilesWhosePathsFit)
{
   EXPECT_EQ(STATUS_OF(_loadInfDirectory(status)), kStatusFileOpenFailed);

   machine.writeFile(kFolder + "other.txt"s, infFor("Text"));
   machine.writeFile(kFolder + "folder.inf/inner.inf"s, infFor("Inner"));
   EXPECT_EQ(STATUS_OF(_loadInfDirectory(status)), 0);
   EXPECT_EQ(match(), std::to_string(kStatusInvalidValue));

   machine.writeFile(kFolder + std::string(40, 'a') + ".inf", infFor("Sixty-four"));
   machine.writeFile(kFolder + std::string(39, 'b') + ".inf", infFor("Sixty-three"));
   EXPECT_EQ(STATUS_OF(_loadInfDirectory(status)), kStatusInvalidObject);
   EXPECT_EQ(match(), "Sixty-three");
}

TEST_F(Inf, AFileThatCannotBeReadToItsEndIsNotAdded)
{
   nSim::failCall(nSim::kFileRead, 2);
   EXPECT_EQ(load(infFor("Cut") + std::string(70000, '\n')), kStatusFileReadFailed);
   EXPECT_EQ(match(), std::to_string(kStatusInvalidValue));
}

TEST_F(Inf, TheLongestAgreementWinsAndThenTheOrderOfIds)
{
   std::pair<char const*, std::string> const cases[] = {
      {"Vendor=I,PCI\\VEN_1234\nBoth=I,pci\\ven_1234&dev_5678\nOther=I,PCI\\VEN_1234&DEV_5679", "Both"},
      {"Revision=I,PCI\\VEN_1234&DEV_5678&SUBSYS_00010000&REV_01\nExact=I,PCI\\VEN_1234&DEV_5678&SUBSYS_00010000",
       "Revision"},
      {"Older=I,PCI\nNewer=I,pci\nOther=I,USB", "Newer"},
      {"NoId=I\nEmpty=I,\nTwo,Names=I,PCI", std::to_string(kStatusInvalidValue)}};
   for (auto [models, expected] : cases) {
      EXPECT_EQ(load(infWith(models)), 0);
      EXPECT_EQ(match(), expected);
   }
}

TEST_F(Inf, OfEqualFilesTheEarlierWinsUntilItIsReadAgain)
{
   load(infFor("Short", "PCI"), "short.inf");
   load(infFor("First"), "first.inf");
   load(infFor("Second"), "second.inf");
   EXPECT_EQ(match(), "First");

   EXPECT_EQ(load("[NoManufacturer]", "first.inf"), kStatusSyntax);
   EXPECT_EQ(match(), "First");

   machine.writeFile("first.inf", infFor("Again"));
   EXPECT_EQ(STATUS_OF(_loadInfFile("/c/FIRST.inf", status)), 0);
   EXPECT_EQ(match(), "Second");
}

TEST_F(Inf, MissingSectionsCostOnlyTheirDevices)
{
   EXPECT_EQ(load("[Manufacturer]\nGone=Missing\nMaker\n[maker]\nLost=Missing,PCI\\VEN\nKept=I,PCI\n[I]"),
             kWarningSyntax);
   EXPECT_EQ(match(), "Kept");
}

TEST_F(Inf, ReadsAddRegLines)
{
   constexpr u32 kAbsent = 0x5678;
   struct {
      char const* lines;
      i32 status;
      u32 number;
   } const cases[] = {
      {"hkroot,,productnumber,0x10001,34,12", 0, 0x1234},
      {"HKR,,ProductNumber,10001,1,2,3,4,5", 0, 0x04030201},
      {"HKR,,ProductNumber,0x10001,0x1234", 0, 0x34120000},
      {"HKR,,ProductNumber,1,0A,1FF", 0, 0xFF0A},
      {"HKR,,ProductNumber,1,1\nHKR,,PRODUCTNUMBER,1,2", 0, 2},
      {"HKR,,ProductNumber,0,1", 0, kAbsent},
      {"HKR,,ProductNumber,1,1\nHKLM,,ProductNumber,1,2\nHKR,sub,ProductNumber,1,3\nHKR,,ProductNumber,2,4", 0, 1},
      {"HKR,,ProductNumber,1,1\nHKR,,Short,1", kWarningSyntax, kAbsent},
      {"HKR,,ProductNumber,1,1\nHKR,,,1,1", kWarningSyntax, kAbsent},
      {"HKR,,Other,1,1\n[I]\naddreg=Missing,S,T\n[S]\nHKR,,ProductNumber,1,2\n[T]\nHKR,,ProductNumber,1,3",
       kWarningSyntax, 2}};
   for (auto [lines, status, number] : cases) {
      SCOPED_TRACE(lines);
      EXPECT_EQ(loadValues(lines), status);
      tLooseDevice const board;
      EXPECT_EQ(board.match(), 0);
      EXPECT_EQ(board->get(kDevProductNumber), number);
   }
}

TEST_F(Inf, BuildsTheHardwareIdOfEachBus)
{
   tLooseDevice const device;
   device->set(kDevActualVendorNumber, 0x700AB, nullptr);
   device->set(kDevSubsystemVendorNumber, 0xCD, nullptr);
   device->set(kDev1394SpecNumber, 0xF000002D, nullptr);
   auto const idOn = [&](tDevEnumeratedAttributes busType, tDevEnumeratedAttributes bridgeType = kCodeUnknown) {
      device->set(kDevBusType, busType, nullptr);
      device->set(kDevBridgeType, bridgeType, nullptr);
      tSSString text{"stale"};
      _buildHardwareId(*device, text, nullptr);
      return std::string{text.view()};
   };

   EXPECT_EQ(idOn(kBusTypePCI), "PCI\\VEN_00AB&DEV_5678&SUBSYS_000100CD");
   EXPECT_EQ(idOn(kBusTypePCI, kBridgeTypeSync), "{A94E27D0-5B31-4C86-9F12-C8D3604B7E15}\\VEN_700AB&DEV_5678");
   EXPECT_EQ(idOn(kBusTypeUSB), "USB\\VID_00AB&PID_5678");
   EXPECT_EQ(idOn(kBusTypeChassisModule), "{3F6B1C52-8D07-4E9A-B3C4-71A05E2D96F8}\\VID_00AB&PID_5678");
   EXPECT_EQ(idOn(kBusType1394), "1394\\2D&");
   EXPECT_EQ(idOn(kBusTypeSimulated), "");

   load(infFor("Board"));
   EXPECT_EQ(device.match(), kStatusInvalidValue);
}

TEST_F(Inf, AbsentCodesAreOverwrittenButNamesAreKept)
{
   loadValues("HKR,,BusType,1,1");
   tLooseDevice const board;
   board->set(kDevClass, kDeviceClassGPIB, nullptr);
   board->set(kDevBridgeType, kBusTypeVXI, nullptr);
   board->set(kDevHostVariant, kBusVariantPure, nullptr);
   board->setString(kDevProductName, "Mine", nullptr);

   EXPECT_EQ(board.match(), 0);
   for (auto index : {kDevClass, kDevBridgeType, kDevHostVariant}) EXPECT_EQ(board->get(index), kCodeUnknown);
   EXPECT_EQ(board->get(kDevBusType), kBusTypePCI);
   EXPECT_EQ(textOf(*board, kDevProductName), "Mine");
   EXPECT_EQ(board.configuration().zantRetry.source, 0x0DEFA017u);
}

TEST_F(Inf, SettingsGoToDevicesThatAreOrBecomePci)
{
   std::string const settings = "HKR,,GeographicAddressInHardware,1,9\nHKR,,ZANTRetry,1,9\nHKR,,ZANTRetrySMP,1,0\n"
                                "HKR,,ZANTStopAbortTimer,1,0\nHKR,,ZANTFIFONotFullTripPointBugfix,1,9\n"
                                "HKR,,ELCCaching,1,1\nHKR,,BridgeType,1,B\n";
   load(infWith("Plain=I,USB\\VID_1234&PID_5678\nConverted=J,USB",
                "[I]\nAddReg=R\n[J]\nAddReg=R,S\n[R]\n" + settings + "[S]\nHKR,,BusType,1,2\nHKR,,ELC,1,1"));
   tLooseDevice const plain, converted;
   plain->set(kDevBusType, kBusTypeUSB, nullptr);
   converted->set(kDevBusType, kBusTypeUSB, nullptr);
   converted->set(kDevActualVendorNumber, 1, nullptr);
   converted->set(kDevDMAFeatures, 0x20000005, nullptr);

   EXPECT_EQ(plain.match(), 0);
   EXPECT_EQ(plain->get(kDevBridgeType), kBusTypeVXI);
   EXPECT_EQ(plain->get(kDevZantRetry), kZantRetryUnchanged);

   EXPECT_EQ(converted.match(), 0);
   auto const byUser = [](u32 value) { return FieldsAre(fourCC("user"), value); };
   EXPECT_THAT(converted.configuration(), FieldsAre(byUser(1), _, byUser(9), byUser(1), _, _, byUser(0), byUser(1)));
   EXPECT_EQ(converted->get(kDevDMAFeatures), 0xD0000005);

   loadValues(settings);
   tLooseDevice const withoutELC;
   EXPECT_EQ(withoutELC.match(), 0);
   EXPECT_EQ(withoutELC->get(kDevDMAFeatures), 0x80000000);

   loadValues("HKR,,BusType,1,63");
   EXPECT_EQ(match(), std::to_string(kStatusInvalidValue));
}

TEST_F(Inf, WithoutMemoryAFileIsAddedWholeOrNotAtAll)
{
   machine.writeFile("test.inf",
                     infWith("%N%=I,PCI\nB=I,USB", "[I]\nAddReg=R\n[R]\nHKR,,A,0,a\nHKR,,ProductNumber,1,7\n"
                                                   "[Strings]\nN=Name"));
   underAllocationFailures([&](tAllocationFault& fault) {
      i32 result = 0;
      fault.during([&] { _loadInfFile("/c/test.inf", &result); });
      if (result != 0) {
         EXPECT_EQ(result, kStatusMemoryFull);
         EXPECT_EQ(match(), std::to_string(kStatusInvalidValue));
         EXPECT_EQ(STATUS_OF(_loadInfFile("/c/test.inf", status)), 0);
      }

      tLooseDevice const board;
      EXPECT_EQ(board.match(), 0);
      EXPECT_EQ(textOf(*board, kDevProductName), "Name");
      EXPECT_EQ(board->get(kDevProductNumber), 7u);
   });
}

} // namespace
