#include "bus/flavor/tBusFlavorSimulated.h"
#include "bus/manager/pibm.h"
#include "bus/manager/tBusProcessData.h"
#include "os/board.h"
#include "os/tBackgroundTask.h"
#include "support/statusOf.h"
#include "support/tModuleTest.h"
#include "support/tSimulatedDevice.h"

#include <qvzor/core/tBusFlavor.h>
#include <qvzor/core/tBusShell.h>
#include <qvzor/core/tSoup.h>

#include <gmock/gmock.h>

using namespace std::chrono_literals;
using testing::ElementsAre;

namespace {

using BusManager = tModuleTest;

constexpr auto kTestBus = tDevEnumeratedAttributes(fourCC("test"));

void* phase(uptr number) { return reinterpret_cast<void*>(number); }

TEST_F(BusManager, AnswersEachPhaseWithAndWithoutAManager)
{
   auto const answers = [](i32 (*entry)(void*), std::vector<uptr> phases) {
      std::vector<i32> results;
      for (uptr number : phases) results.push_back(entry(phase(number)));
      return results;
   };
   EXPECT_THAT(answers(busLoad, {0, 1, 2, 3, 4, 5}), ElementsAre(kStatusAlreadyExists, kWarningAlreadyExists,
                                                                 kWarningAlreadyExists, 0, 0, kStatusInvalidValue));
   EXPECT_THAT(answers(busUnload, {5, 4, 3, 2, 1}), ElementsAre(kStatusInvalidValue, 0, 0, 0, 0));
   EXPECT_THAT(answers(busLoad, {1, 2}), ElementsAre(0, 0));

   EXPECT_EQ(busUnload(phase(0)), 0);
   EXPECT_EQ(iBusManager::getBusManager(), nullptr);
   EXPECT_EQ(iDeviceTree::getDeviceTree(), nullptr);
   EXPECT_THAT(answers(busUnload, {0, 1, 2, 3, 4}),
               ElementsAre(kStatusNotAvailable, kStatusNotAvailable, kStatusNotAvailable, 0, 0));
   EXPECT_THAT(answers(busLoad, {1, 2, 3, 4}),
               ElementsAre(kStatusNotAvailable, kStatusNotAvailable, 0, kStatusNotAvailable));
   EXPECT_EQ(STATUS_OF(busNewBusObject(0, status)), kStatusNotAvailable);
   busPurgeSharedProcessData();

   EXPECT_THAT(answers(busLoad, {0, 4, 1, 2}), ElementsAre(0, 0, 0, kWarningAlreadyExists));
}

TEST_F(BusManager, StartThatCannotGetALockSaysWhereAndLeavesNothing)
{
   ASSERT_EQ(busUnload(phase(0)), 0);
   std::string log;
   for (std::uint64_t nth = 1; !sBusManager; ++nth) {
      nSim::failCall(nSim::kSemCreate, nth, nSim::tRepeat::kFromThenOn);
      i32 const result = busLoad(phase(0));
      nSim::stopFailing();
      ASSERT_EQ(result == 0, sBusManager != nullptr) << result;
      log += nSim::takeConsole();
   }
   EXPECT_THAT(log, testing::HasSubstr("startBusManager: Memory full.\n"));
   EXPECT_THAT(log, testing::HasSubstr("startBusManager: Device tree construction failed. Status = -"));
}

#ifdef QVZOR_CHECKED
TEST_F(BusManager, StartThatRunsOutOfMemorySaysAtWhichStage)
{
   ASSERT_EQ(busUnload(phase(0)), 0);
   std::string log;
   for (std::uint64_t nth = 1; log.find("OS init failure") == log.npos; ++nth) {
      tAllocationFault fault{tAllocationFault::kModuleHeaps, nth, nSim::tRepeat::kOnce};
      fault.during([] { busLoad(phase(0)); });
      ASSERT_TRUE(fault.struck());
      busUnload(phase(0));
      log += nSim::takeConsole();
   }
   for (char const* line : {"createProcessSoup: Memory full. status=-50352\n",
                            "createProcessSoup: Failure archiving process soup. status=-50352\n",
                            "startBusManager: Failure creating process soup. status=-50352\n",
                            "startBusManager: Root node not found in device tree. status=-50352\n",
                            "startBusManager: OS init failure. status=-50352\n"})
      EXPECT_NE(log.find(line), log.npos) << line;
}
#endif

std::vector<std::string> sCalls;

template <char kName>
tBusFlavor* namedFactory(iBus*, iDevice*)
{
   sCalls.push_back({kName});
   return nullptr;
}

TEST_F(BusManager, KeepsOneFactoryForEachPairOfCodes)
{
   iBusManager& manager = *iBusManager::getBusManager();
   auto const add = [&](auto... arguments) { return STATUS_OF(manager.registerBusFlavor(arguments..., status)); };
   auto const remove = [&](auto... arguments) { return STATUS_OF(manager.unregisterBusFlavor(arguments..., status)); };

   EXPECT_EQ(remove(kTestBus, namedFactory<'a'>), kStatusNotAvailable);
   EXPECT_EQ(add(kTestBus, nullptr), kStatusInvalidObject);
   EXPECT_EQ(add(tDevEnumeratedAttributes(0), namedFactory<'a'>), kStatusInvalidValue);
   EXPECT_EQ(add(kTestBus, namedFactory<'a'>), 0);
   EXPECT_EQ(add(kTestBus, kBusVariantPure, namedFactory<'b'>), kStatusInvalidParameter);
   EXPECT_EQ(add(kTestBus, kBusVariant1394, namedFactory<'b'>), 0);
   tBusEnumerator const enumerator = [](iDevice*) {};
   EXPECT_EQ(STATUS_OF(manager.registerBusEnumerator(kTestBus, kBusVariantPure, enumerator, status)), 0);
   EXPECT_EQ(remove(kTestBus, tDevEnumeratedAttributes(0xFFFFFFFF), namedFactory<'a'>), kStatusNotAvailable);
   EXPECT_EQ(remove(kTestBus, namedFactory<'b'>), kStatusInvalidParameter);
   EXPECT_EQ(remove(kTestBus, kBusVariantPure, namedFactory<'a'>), 0);
   EXPECT_EQ(remove(kTestBus, namedFactory<'a'>), kStatusNotAvailable);
}

TEST_F(BusManager, ChoosesTheFactoryByBusTypeVariantAndBridgeType)
{
   sBusManager->unregisterBusFlavor(kBusTypeSimulated, _createBusFlavorSimulated, nullptr);
   sBusManager->registerBusFlavor(kBusTypeSimulated, namedFactory<'s'>, nullptr);
   sBusManager->registerBusFlavor(kBridgeTypeSync, kBusVariant1394, namedFactory<'y'>, nullptr);
   sBusManager->registerBusFlavor(kTestBus, kBusVariant1394, namedFactory<'t'>, nullptr);

   struct tCase {
      tDevEnumeratedAttributes type, variant, bridge;
      std::vector<std::string> calls;
   };
   for (tCase const& each : {tCase{kBusTypePCI, kBusVariantSimulated, kBridgeTypeSync, {"s"}},
                             {kBusTypeSimulated, kBusVariant1394, kCodeUnknown, {"s"}},
                             {kBusTypePCI, kBusVariant1394, kBridgeTypeSync, {"y"}},
                             {kTestBus, kBusVariant1394, kBridgeTypeSync, {"t"}},
                             {kTestBus, kBusVariantPure, kCodeUnknown, {}},
                             {kTestBus, tDevEnumeratedAttributes(0xFFFFFFFF), kCodeUnknown, {}}}) {
      iDevice* device = iDeviceTree::getDeviceTree()->newDeviceObject();
      device->set(kDevBusType, each.type, nullptr);
      device->set(kDevBusVariant, each.variant, nullptr);
      device->set(kDevBridgeType, each.bridge, nullptr);

      sCalls.clear();
      sBusManager->_createBusFlavor(nullptr, device->get(kDevHandle));
      EXPECT_EQ(sCalls, each.calls);
      iDeviceTree::getDeviceTree()->deleteDeviceObject(device);
   }
}

TEST_F(BusManager, KeepsClientsAndDevicesOffItsOwnRecords)
{
   iDevice* const device = tSimulatedDevice{}.insert();
   iBus* bus = device->newBusObject(nullptr);
   ASSERT_NE(bus, nullptr);
   auto const processes = tDevEnumeratedAttributes(fourCC("proc"));
   auto const busObjects = tDevEnumeratedAttributes(fourCC("pibo"));
   auto const handle = tDevEnumeratedAttributes(device->get(kDevHandle));
   auto const complement = [](tDevEnumeratedAttributes code) { return tDevEnumeratedAttributes(~u32{code}); };
   auto const asFactory = [](iBus* object) { return reinterpret_cast<tBusFlavorFactory>(object); };
   tBusEnumerator const enumerator = [](iDevice*) { sCalls.push_back("enumerated"); };

   sCalls.clear();
   for (auto [key, subkey] : {std::pair{processes, tDevEnumeratedAttributes(1)},
                              {processes, tDevEnumeratedAttributes(3)},
                              {busObjects, handle}}) {
      EXPECT_EQ(STATUS_OF(sBusManager->registerBusFlavor(key, subkey, namedFactory<'f'>, status)), kStatusInvalidValue);
      EXPECT_EQ(STATUS_OF(sBusManager->registerBusEnumerator(complement(key), complement(subkey), enumerator, status)),
                kStatusInvalidValue);
      EXPECT_EQ(STATUS_OF(sBusManager->unregisterBusFlavor(key, subkey, asFactory(bus), status)), kStatusNotAvailable);

      // A device whose codes name one of those records has no flavour, and none of its bus runs as its enumerator.
      iDevice* const named = tSimulatedDevice{.busType = key, .variant = subkey}.insert();
      EXPECT_EQ(STATUS_OF(EXPECT_EQ(named->newBusObject(status), nullptr)), kStatusMemoryFull);
      tSimulatedDevice{.busType = complement(key), .bridgeType = complement(subkey)}.insert();
   }
   EXPECT_EQ(sBusManager->_findBusObject(device->get(kDevHandle)), bus);
   EXPECT_THAT(sCalls, ElementsAre());
   busDeleteBusObject(bus);
}

void slowEnumerator(iDevice*)
{
   sCalls.push_back("enter");
   nSim::sleepFor(100ms);
   tSimulatedDevice{}.insert();
   sCalls.push_back("leave");
}

TEST_F(BusManager, EnumeratorHoldsUpNobodyButWhoUnregistersIt)
{
   underSeeds(4, [] {
      sCalls.clear();
      sBusManager->registerBusEnumerator(kBusTypeSimulated, kTestBus, slowEnumerator, nullptr);
      nSim::tBackgroundTask bridge{[] { tSimulatedDevice{.bridgeType = kTestBus}.insert(); }};
      nSim::sleepFor(50ms);

      unplug(tSimulatedDevice{}.insert());
      sCalls.push_back("other device");
      sBusManager->unregisterBusEnumerator(kBusTypeSimulated, kTestBus, slowEnumerator, nullptr);
      sCalls.push_back("unregistered");

      tSimulatedDevice{.bridgeType = kTestBus}.insert();
      EXPECT_THAT(sCalls, ElementsAre("enter", "other device", "leave", "unregistered"));
   });
}

void oneShotEnumerator(iDevice*)
{
   i32 status = 0;
   sBusManager->unregisterBusEnumerator(kBusTypeSimulated, kTestBus, oneShotEnumerator, &status);
   sCalls.push_back(std::to_string(status));
}

TEST_F(BusManager, EnumeratorMayUnregisterItself)
{
   sCalls.clear();
   sBusManager->registerBusEnumerator(kBusTypeSimulated, kTestBus, oneShotEnumerator, nullptr);
   for (int round = 0; round < 2; ++round) tSimulatedDevice{.bridgeType = kTestBus}.insert();
   EXPECT_THAT(sCalls, ElementsAre("0"));
}

TEST_F(BusManager, AccessesRegistersInTheByteOrderAskedFor)
{
   iBusManager& manager = *iBusManager::getBusManager();
   static u32 inImage;
   u32 onStack;
   nSim::tMemoryWindow const window{0x1000, nullptr};

   for (void* location : std::initializer_list<void*>{&inImage, &onStack, nSim::pointerTo(window.base)}) {
      auto* const bytes = static_cast<u8*>(location);
      auto* const half = static_cast<u16*>(location);
      auto* const word = static_cast<u32*>(location);
      auto const contents = [&] { return std::vector<int>(bytes, bytes + 4); };

      manager.writeBigEndian32(word, 0x12345678);
      EXPECT_THAT(contents(), ElementsAre(0x12, 0x34, 0x56, 0x78));
      EXPECT_EQ(manager.readBigEndian8(bytes), 0x12);
      EXPECT_EQ(manager.readLittleEndian8(bytes + 1), 0x34);
      EXPECT_EQ(manager.readBigEndian16(half), 0x1234);
      EXPECT_EQ(manager.readLittleEndian16(half), 0x3412);
      EXPECT_EQ(manager.readBigEndian32(word), 0x12345678u);
      EXPECT_EQ(manager.readLittleEndian32(word), 0x78563412u);

      manager.writeLittleEndian32(word, 0x12345678);
      manager.writeBigEndian8(bytes, 0xFF01);
      manager.writeLittleEndian8(bytes + 1, 0xFF02);
      EXPECT_THAT(contents(), ElementsAre(0x01, 0x02, 0x34, 0x12));
      manager.writeBigEndian16(half, 0xFFFF0102);
      manager.writeLittleEndian16(half + 1, 0xFFFF0304);
      EXPECT_THAT(contents(), ElementsAre(0x01, 0x02, 0x04, 0x03));
   }
}

TEST_F(BusManager, MapsDeviceMemoryOntoItselfAndOnlyForTheKernel)
{
   for (auto [userMode, result] : {std::pair{0u, 0}, {1u, kStatusNotPresent}}) {
      u64 mapped;
      EXPECT_EQ(sBusManager->mapDeviceMemory(nullptr, mapped, u64{1, 0x2000}, 0x100, userMode, 1), result);
      EXPECT_EQ(mapped.value(), 0x100002000u);
   }
}

class ProcessData : public tModuleTest {
protected:
   void SetUp() override
   {
      tModuleTest::SetUp();
      device = tSimulatedDevice{.memory = {0x1000}}.insert();
      bus = device->newBusObject(nullptr);
      ASSERT_NE(bus, nullptr);
   }

   tBusManager::tBusProcessData* record() { return sBusManager->_getBusProcessData(bus, nullptr, false); }

   iDevice* device;
   iBus* bus;
};

struct tFlavorThatMapsAndFails : tBusFlavorSimulated {
   using tBusFlavorSimulated::tBusFlavorSimulated;

   i32 activateBusInterface(iDeviceAccessor* config, iDeviceAccessor* io, iDeviceAccessor* memory) override
   {
      tBusFlavorSimulated::activateBusInterface(config, io, memory);
      EXPECT_EQ(STATUS_OF(_bus->get(kBusAttributeWindowProcessAddress, kBusWindowMemory, 1, status)), 0);
      return kStatusHardwareFault;
   }
};

TEST_F(ProcessData, GoesWithABusObjectThatCouldNotBeBuilt)
{
   busDeleteBusObject(bus);
   sBusManager->unregisterBusFlavor(kBusTypeSimulated, _createBusFlavorSimulated, nullptr);
   tBusFlavorFactory const factory = [](iBus* owner, iDevice* of) -> tBusFlavor* {
      return new tFlavorThatMapsAndFails{owner, of};
   };
   sBusManager->registerBusFlavor(kBusTypeSimulated, factory, nullptr);

   EXPECT_EQ(STATUS_OF(device->newBusObject(status)), kStatusHardwareFault);
   EXPECT_EQ(sBusManager->_getProcessSoup(false)->locate(tSoup::kAnyKey, tSoup::kAnySubkey), nullptr);
}

TEST_F(ProcessData, LivesFromTheFirstReferenceToTheLast)
{
   auto const unregister = [&](i32* status) { sBusManager->_unregisterBusObject(kNoDeviceHandle, bus, status); };
   EXPECT_EQ(STATUS_OF(sBusManager->_getBusProcessData(bus, status, false)), kStatusNotAvailable);
   EXPECT_EQ(statusOf(unregister), kStatusNotPossible);

   for (int count = 0; count < 2; ++count) sBusManager->_registerBusObject(kNoDeviceHandle, bus, nullptr);
   EXPECT_EQ(statusOf(unregister), 0);
   EXPECT_NE(record(), nullptr);
   EXPECT_EQ(statusOf(unregister), 0);
   EXPECT_EQ(record(), nullptr);
}

TEST_F(ProcessData, IsGivenBackWhenTheProcessGoes)
{
   u64* window = bus->reserveWindowResources(kBusWindowMemory, 1, 0, 0, nullptr);
   EXPECT_EQ(sBusManager->_allocateHandle(bus, window, nullptr), 0xC0000000u);
   sBusManager->_registerBusObject(kNoDeviceHandle, device->newBusObject(nullptr), nullptr);

   busPurgeSharedProcessData();
   EXPECT_EQ(tBusShell::from(bus)->_getReferenceCount(), 2u);

   EXPECT_EQ(busUnload(phase(kBusPhaseEveryProcess)), 0);
   EXPECT_EQ(tBusShell::from(bus)->_getReferenceCount(), 1u);
   EXPECT_EQ(STATUS_OF(bus->relinquishWindowResources(window, status)), kStatusInvalidObject);
}

TEST_F(ProcessData, MayHoldTheLastReferenceToAWrapperAndWindowsOnWhatItWraps)
{
   device = tSimulatedDevice{.busType = kBusTypeUSB, .variant = kBusVariantSimulated, .memory = {0x1000}}.insert();
   bus = device->newBusObject(nullptr);
   sBusManager->_registerBusObject(kNoDeviceHandle, bus, nullptr);
   ASSERT_EQ(STATUS_OF(bus->get(kBusAttributeWindowProcessAddress, kBusWindowMemory, 1, status)), 0);

   EXPECT_EQ(busUnload(phase(kBusPhaseEveryProcess)), 0);
   EXPECT_EQ(sBusManager->_findBusObject(device->get(kDevHandle)), nullptr);
}

TEST_F(ProcessData, GoesWithItsBusObject)
{
   for (bool demote : {false, true}) {
      bus = demote ? device->newBusObject(nullptr) : bus;
      EXPECT_NE(bus->get(kBusAttributeWindowProcessAddress, kBusWindowMemory, 1, nullptr).value(), 0u);
      ASSERT_NE(record(), nullptr);

      uptr const address = uptr(bus);
      demote ? unplug(device) : busDeleteBusObject(bus);
      EXPECT_EQ(sBusManager->_getProcessSoup(false)->locate(fourCC("pibo"), address), nullptr);
   }
}

} // namespace
