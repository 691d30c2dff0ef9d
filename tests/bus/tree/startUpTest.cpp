/*
 * Loads the bus module on a simulated PCI machine and checks the device tree that the load builds.
 * The fixture places the hardware before the first load; a test that changes registers, adds cards
 * or writes an INF file afterwards has to load again before the tree shows it. Results are read
 * from the names in the tree, the attributes of single devices and the console text. The later
 * tests make one configuration read, allocation or semaphore creation fail during a load, and
 * check whether the load goes on without a device or fails and can be repeated.
 */
#include <qvzor/busManager.h>

#include "bus/manager/pibm.h"
#include "bus/tree/tTreeTest.h"
#include "hardware/tPciBus.h"

namespace {

using nSim::pciBus;
using nSim::tPciBridge;
using testing::ElementsAre;
using testing::HasSubstr;

constexpr char kUsualTree[] = "1:5.0 1:5.1 0:2.0 0:3.0 pci sim 802 root";

/// A bridge with a card of two functions behind it, and a card beside it.
class StartUp : public tModuleTest {
protected:
   void buildMachine() override
   {
      pciBus().add<tPciBridge>({0, 2, 0}, 0, 1, nSim::tPciIdentity{.vendor = kMakerVendorID, .device = 0x4321});
      pciBus().add({0, 3, 0}, {.device = 0x1234, .subsystemDevice = 0x5678});
      pciBus().add({1, 5, 0}, {.device = 0x1234, .subsystemDevice = 0x1234, .interruptLine = 11});
      pciBus().add({1, 5, 1}, {.device = 0x1234, .subsystemDevice = 0x1234});
   }

   // The module entry points take a void pointer, which here carries the number of the load phase
   // and not an address.
   static i32 loadBus() { return busLoad(reinterpret_cast<void*>(kBusPhasePackage)); }
   static void unloadBus() { busUnload(reinterpret_cast<void*>(kBusPhasePackage)); }
};

TEST_F(StartUp, BuildsTheHostBusesAndBridgesBeforeTheFunctions)
{
   ASSERT_EQ(wholeTree(), kUsualTree);

   // The gaps are the handles of the patterns that found each parent and host bridge.
   std::vector<u32> handles;
   for (iDevice* device : tree().findDeviceObjects(iDeviceTree::kFindDescendants, nullptr, nullptr, nullptr))
      handles.push_back(device->get(kDevHandle) - 0xC0000000);
   // Handles count up from 0xC0000000 in order of creation. The host buses take 1, 3 and 5 with
   // one pattern after each; from bridge 0:2.0 at 7 on, two patterns follow each device, which
   // gives 0xA, 0xD and 0x10.
   EXPECT_THAT(handles, ElementsAre(0xD, 0x10, 7, 0xA, 1, 3, 5, 0));

   EXPECT_EQ(search(iDeviceTree::kFindAncestors, nullptr, named("1:5.1")), "0:2.0 pci root");
   EXPECT_EQ(named("pci")->get(kDevBridgedBusMarker), kBusMarkerOS);
   EXPECT_EQ(named("802")->get(kDevBridgedBusMarker), kBusMarkerModule);
   EXPECT_EQ(named("0:2.0")->get(kDevVendorNumber), kMakerVendorID);
   EXPECT_EQ(named("0:2.0")->get(kDevProductNumber), 0x4321u);
   EXPECT_EQ(nSim::takeConsole(), "");
}

TEST_F(StartUp, GivesFunctionsButNoBridgeASignature)
{
   // Each step of the path is device * 8 + function, from the function up to the host bus: 1:5.1
   // gives 5 * 8 + 1 = 0x29, and its bridge 0:2.0 gives 2 * 8 = 0x10. The number of the host
   // bridge follows, here 0, and then a last 00.
   EXPECT_EQ(stringOf(named("0:3.0"), kDevSignatureString), "PCI:1234:5678:18-00-00");
   EXPECT_EQ(stringOf(named("1:5.1"), kDevSignatureString), "PCI:1234:1234:29-10-00-00");
   EXPECT_EQ(stringOf(named("0:2.0"), kDevSignatureString), kDevStringUnknown);

   EXPECT_THAT(named("1:5.1")->getVectorChar(kDevSlotPath, nullptr), ElementsAre(0x29, 0x10, 0, 0));
   EXPECT_THAT(named("1:5.0")->get(kDevInterrupts, nullptr), ElementsAre(tDevSignal{kSignalAssigned, 11}));
   EXPECT_THAT(named("1:5.1")->get(kDevInterrupts, nullptr), ElementsAre());
   EXPECT_THAT(named("root")->get(kDevIOSpace, nullptr), ElementsAre(tDevAddress{0, 0, 0, 0x10000}));

   pciBus().find({1, 5, 1})->poke(nSim::nConfig::kDevice, 2, 0x5678);
   pciBus().find({1, 5, 1})->poke(nSim::nConfig::kSubsystemDevice, 2, 1);
   reload();
   EXPECT_EQ(stringOf(named("1:5.1"), kDevSignatureString), "PCI:5678:0001:29-10-00-00");
}

TEST_F(StartUp, LeavesItsDevicesToBeReplayedToDrivers)
{
   tListener driver;
   EXPECT_EQ(addObservers({driver.on(kEventInserted, patternWith(kBusTypePCI))}), kStatusSuccess);
   // An observer added after the load is still told of the matching devices, bridges before the
   // functions behind them, which is the reverse of the order in wholeTree().
   EXPECT_EQ(driver.heard(), "2:0:3.0 2:0:2.0 2:1:5.1 2:1:5.0");
}

TEST_F(StartUp, LetsABridgeBeSuspendedWithTheFunctionsBehindIt)
{
   iDevice* const bridge = named("0:2.0");
   tListener driver{kEventConfirmSuspend, kEventCancelSuspend};
   driver.reaction = [](iDevice* device, i32*) { return nameOf(device) != "1:5.0"; };

   EXPECT_FALSE(tree().queryDeviceObjectForSuspend(bridge, 3, nullptr));
   tree().restoreDeviceObject(bridge, nullptr);
   // The refusal of 1:5.0 makes the answer false but does not cut the query short: the bridge is
   // still asked, and the restore then tells all three, the bridge first.
   EXPECT_EQ(driver.heard(), "36:1:5.1/3 36:1:5.0/3 36:0:2.0/3 38:0:2.0 38:1:5.1 38:1:5.0");
}

TEST_F(StartUp, FindsBridgesBehindBridgesAndAtLaterFunctions)
{
   pciBus().add<tPciBridge>({0, 3, 1}, 0, 2);
   // Device 31, function 7 and bus 255 are the highest numbers PCI has, so the scan must include
   // the upper end of each range.
   pciBus().add<tPciBridge>({2, 31, 0}, 2, 255);
   pciBus().add<tPciBridge>({2, 31, 7}, 2, 3);
   pciBus().add({255, 0, 0}, {});

   // A device that does not claim several functions is not asked for more.
   pciBus().add({0, 4, 0}, {});
   pciBus().add<tPciBridge>({0, 4, 1}, 0, 9);
   pciBus().find({0, 4, 0})->poke(nSim::nConfig::kHeaderType, 1, 0);
   reload();

   EXPECT_EQ(wholeTree(), "255:0.0 2:31.0 2:31.7 1:5.0 1:5.1 0:2.0 0:3.1 0:3.0 0:4.0 pci sim 802 root");
}

TEST_F(StartUp, MakesAHostBridgeForABusThatNoBridgeLeadsTo)
{
   pciBus().add({4, 1, 0}, {.device = 0x1234, .subsystemDevice = 0x1234});
   pciBus().add({4, 2, 0}, {});
   reload();

   iDevice* const host = tree().findDeviceObjects(iDeviceTree::kFindParent, nullptr, named("4:1.0"), nullptr).front();
   EXPECT_EQ(search(iDeviceTree::kFindChildren, nullptr, host), "4:2.0 4:1.0");
   EXPECT_EQ(parentOf(host), "root");
   EXPECT_EQ(host->get(kDevBridgeNumber), 4u);
   EXPECT_EQ(host->get(kDevHostBridgeNumber), 2u);
   // Here the path is 1 * 8 = 08, followed by the host bridge number 02 checked above.
   EXPECT_EQ(stringOf(named("4:1.0"), kDevSignatureString), "PCI:1234:1234:08-02-00");

   iDevice* const absent = newDevice("absent", 5, kBusTypePCI);
   // Success does not mean that the device is in the tree: no bridge leads to bus 5, so the device
   // stays outside.
   EXPECT_EQ(insert(absent), kStatusSuccess);
   EXPECT_FALSE(isInTree(absent));
}

TEST_F(StartUp, PutsNothingBehindAnUnconfiguredBridge)
{
   pciBus().add<tPciBridge>({0, 1, 0}, 0, 0);
   reload();

   std::string const console = nSim::takeConsole();
   EXPECT_THAT(console, testing::EndsWith("Found bad PCI-PCI bridge. Bus/Dev/Func number: 0,1,0\n"));
   EXPECT_EQ(occurrences(console, "\n"), 1u);
   EXPECT_EQ(wholeTree(), "1:5.0 1:5.1 0:1.0 0:2.0 0:3.0 pci sim 802 root");
}

TEST_F(StartUp, PutsNothingBehindABridgeThatLeadsBack)
{
   // The secondary bus is 0, where the scan came from. Following this bridge could scan the same
   // buses without end.
   pciBus().add<tPciBridge>({1, 6, 0}, 1, 0);
   reload();

   EXPECT_EQ(wholeTree(), "1:6.0 1:5.0 1:5.1 0:2.0 0:3.0 pci sim 802 root");
   EXPECT_EQ(parentOf(named("0:3.0")), "pci");
}

TEST_F(StartUp, PassesOverWhatSitsOnABusThatTwoBridgesLeadTo)
{
   pciBus().add<tPciBridge>({0, 6, 0}, 0, 1);
   pciBus().add<tPciBridge>({1, 7, 0}, 1, 2);
   pciBus().add({2, 1, 0}, {});
   reload();

   // Bridges 0:2.0 and 0:6.0 both lead to bus 1, so no parent can be chosen for the three
   // functions there, bridge 1:7.0 among them. With that bridge left out nothing leads to bus 2,
   // and 2:1.0 gets a host bridge of its own, the second pci.
   EXPECT_EQ(wholeTree(), "2:1.0 0:2.0 0:6.0 0:3.0 pci sim 802 pci root");
   std::string const console = nSim::takeConsole();
   for (char const* address : {"bridge (1,7,0)", "device (1,5,0)", "device (1,5,1)"})
      EXPECT_THAT(console, HasSubstr(std::string{"no single bridge leads to the bus of "} + address)) << address;
   EXPECT_EQ(occurrences(console, "\n"), 3u);
}

TEST_F(StartUp, ReadsABridgesCapabilitiesAlsoWhenItsLinkIsDown)
{
   constexpr std::uint8_t kSubsystem = 0x0D, kExpress = 0x10;
   // The low four bits hold the link speed and the bits above them the width, so 0x42 means four
   // lanes. The word after it in the list below holds the link status, whose zero tells of no
   // link.
   constexpr std::uint32_t kFourLanesAt5000 = 0x42;
   pciBus().find({0, 2, 0})->addCapability(kSubsystem, {0xBEEF1234});
   pciBus().find({0, 2, 0})->addCapability(kExpress, {0, 0, kFourLanesAt5000, 0});
   reload();

   ASSERT_EQ(wholeTree(), kUsualTree);
   EXPECT_EQ(named("0:2.0")->get(kDevSubsystemProductNumber), 0xBEEFu);
   EXPECT_EQ(named("0:2.0")->get(kDevMaxLinkWidth), 4u);
}

TEST_F(StartUp, ABridgesCapabilityListNeverKeepsItOutOfTheTree)
{
   constexpr std::uint8_t kSubsystem = 0x0D, kExpress = 0x10;
   constexpr unsigned kLastWord = 0xFC;
   nSim::tPciFunction& bridge = *pciBus().find({0, 2, 0});
   unsigned const entry = bridge.addCapability(kSubsystem, {0xBEEF1234});

   // The two low bits of a pointer are reserved.
   bridge.poke(nSim::nConfig::kCapabilities, 1, entry | 3);
   reload();
   ASSERT_EQ(wholeTree(), kUsualTree);
   EXPECT_EQ(named("0:2.0")->get(kDevSubsystemProductNumber), 0xBEEFu);

   // An entry that runs past the end of configuration space ends the list.
   bridge.poke(entry + 1, 1, kLastWord);
   // Only four bytes remain from 0xFC to the end at 0x100, while the link capabilities would lie
   // at 0xFC + 0x0C = 0x108.
   bridge.poke(kLastWord, 2, kExpress);
   reload();
   ASSERT_EQ(wholeTree(), kUsualTree);
   EXPECT_EQ(named("0:2.0")->get(kDevMaxLinkWidth), kCodeUnknown);
   EXPECT_EQ(nSim::takeConsole(), "");
}

TEST_F(StartUp, ABridgeWhoseCapabilitiesCannotBeReadIsInsertedWithWhatWasRead)
{
   constexpr std::uint8_t kSubsystem = 0x0D;
   pciBus().find({0, 2, 0})->addCapability(kSubsystem, {0xBEEF1234});

   // After the reads of the bridge's numbers: the header type, the status, the pointer, the entry, its identifiers and
   // the register where a hidden link would be told.
   constexpr int kFirstListRead = 9, kIdentifiersRead = 13, kLastListRead = 14;
   for (int read = kFirstListRead; read <= kLastListRead; ++read) {
      SCOPED_TRACE(read);
      unloadBus();
      // Set after the unload, so that the count starts with the first read of the load.
      nSim::failCall(nSim::kConfigRead, read);
      ASSERT_EQ(loadBus(), kStatusSuccess);
      EXPECT_EQ(wholeTree(), kUsualTree);
      // The subsystem number survives only when read 14 fails, since the identifiers have been
      // read by then. A failure at 9 to 13 loses the number but still leaves the bridge in its
      // place.
      EXPECT_EQ(named("0:2.0")->get(kDevSubsystemProductNumber) == 0xBEEF, read > kIdentifiersRead);

      std::string const console = nSim::takeConsole();
      EXPECT_THAT(console, testing::EndsWith("failed to read the capability list of bridge (0,2,0). status=-50202\n"));
      EXPECT_EQ(occurrences(console, "\n"), 1u);
   }
}

TEST_F(StartUp, AppliesAnInfFileBeforeItPlacesTheCard)
{
   pciBus().add({7, 4, 0}, {.subsystemVendor = 0x1234, .subsystemDevice = 1});
   machine.writeFile("KELDA/System/inf/card.inf", R"(
[Manufacturer]
Maker = Models
[Models]
Card = Install, PCI\VEN_1234&DEV_5678
[Install]
AddReg = Values
[Values]
HKR,,ProductNumber,0x10001,99,99,00,00
HKR,,ZANTRetry,0x10001,05,00,00,00
HKR,,ELC,0x10001,01,00,00,00
HKR,,DAR,0x10001,01,00,00,00
)");
   reload();

   iDevice* const card = named("7:4.0");
   ASSERT_NE(card, nullptr);
   EXPECT_EQ(search(iDeviceTree::kFindAncestors, nullptr, card), "pci root");
   // The INF file gives the bytes lowest first, so 99,99,00,00 is 0x9999. It replaces the product
   // number, while the actual one stays as the hardware reports it.
   EXPECT_EQ(card->get(kDevProductNumber), 0x9999u);
   EXPECT_EQ(card->get(kDevActualProductNumber), 0x5678u);
   EXPECT_EQ(card->get(kDevDMAFeatures), 0xE0000000);
   EXPECT_EQ(card->get(kDevDefaultConfiguration), kConfigurationInitialize);

   // A value from the INF file wins over a later set, so 5 remains.
   card->set(kDevZantRetry, 9, nullptr);
   EXPECT_EQ(card->get(kDevZantRetry), 5u);
   EXPECT_EQ(STATUS_OF(card->setVectorChar(kDevSlotPathUniquifier, {}, status)), kStatusInvalidAttribute);
}

TEST_F(StartUp, SkipsABridgeThatDoesNotAnswerButFailsOnOneThatStopsAnswering)
{
   // Function 0:0.0 takes two reads and the empty socket after it one.
   constexpr int kVendorRead = 4, kHeaderTypeRead = 5, kPrimaryBusRead = 6;
   auto const loadWithFailing = [](int read) {
      unloadBus();
      nSim::failCall(nSim::kConfigRead, read);
      return loadBus();
   };

   EXPECT_EQ(loadWithFailing(kHeaderTypeRead), kStatusOSError);
   EXPECT_THAT(nSim::takeConsole(), HasSubstr("failed to read the header type for device (0,2,0). status=-50202\n"));
   EXPECT_EQ(loadWithFailing(kPrimaryBusRead), kStatusOSError);
   EXPECT_THAT(nSim::takeConsole(), HasSubstr("the primary bus number for bridge (0,2,0). status=-50202\n"));

   // A failed vendor read counts as an empty socket, so the load succeeds without 0:2.0. Nothing
   // then leads to bus 1, and its functions go under a host bridge of their own.
   ASSERT_EQ(loadWithFailing(kVendorRead), kStatusSuccess);
   EXPECT_EQ(wholeTree(), "1:5.0 1:5.1 0:3.0 pci sim 802 pci root");
}

TEST_F(StartUp, LogsEachLaterStepOnceTheHostBusesHaveFailed)
{
   std::string console;
   // Moves the failure one semaphore further with each load until it hits the step that adds the
   // host buses, so the test needs no fixed count.
   for (int nth = 1; occurrences(console, "addHostBuses: Memory full. status=-50352\n") == 0; ++nth) {
      unloadBus();
      nSim::failCall(nSim::kSemCreate, nth);
      ASSERT_LT(loadBus(), 0);
      console = nSim::takeConsole();
   }

   EXPECT_THAT(console, testing::ContainsRegex("_addHostBuses failed.*::create.. failed.*_createInfCollection failed.*"
                                               "Failed to get tPCIConfigSpaceSingleton.*PCIBridges failed.*"
                                               "Device tree construction failed"));
   EXPECT_EQ(loadBus(), kStatusSuccess);
}

TEST_F(StartUp, LeavesNothingBehindWhenMemoryRunsOut)
{
   underAllocationFailures([](tAllocationFault& fault) {
      unloadBus();
      i32 result = kStatusSuccess;
      fault.during([&] { result = loadBus(); });

      // A load may get over a failed allocation, but then the tree must be complete. If it fails,
      // no bus manager may remain and the next load must succeed.
      if (result != kStatusSuccess) {
         EXPECT_LT(result, 0);
         EXPECT_EQ(iBusManager::getBusManager(), nullptr);
         ASSERT_EQ(loadBus(), kStatusSuccess);
      }
      EXPECT_EQ(wholeTree(), kUsualTree);
   });
}

TEST_F(StartUp, LeavesNothingBehindWhenASemaphoreCannotBeMade)
{
   for (int nth = 1;; ++nth) {
      unloadBus();
      nSim::failCall(nSim::kSemCreate, nth);
      i32 const result = loadBus();
      // Zero means that no creation was made to fail: nth has passed the last semaphore, so this
      // load ran undisturbed and its tree is checked below.
      if (nSim::stopFailing() == 0) break;

      EXPECT_LT(result, 0) << nth;
      EXPECT_EQ(iBusManager::getBusManager(), nullptr);
   }
   EXPECT_EQ(wholeTree(), kUsualTree);
}

} // namespace
