/*
 * Fills a simulated PCI bus, attaches the machine so that the scan runs over it, and compares the
 * devices that the scan put into the device tree with what was placed on the bus. The tests read
 * their results through scanned(), which walks the tree anew at each call. Functions go onto the
 * bus before machine.attach(), and a later scan takes a busUnload() followed by a busLoad().
 */
#include "bus/manager/pibm.h"
#include "hardware/tPciBus.h"
#include "support/tModuleTest.h"

#include <qvzor/deviceTree.h>

#include <gmock/gmock.h>

using nSim::pciBus;
using testing::ElementsAre;

namespace {

using PCIScan = tDetachedTest;

/// The devices that the scan made, by "bus:device.function".
std::map<std::string, iDevice*> scanned()
{
   // Sorted by the text of the address, not by its numbers: 0:10.0 would come before 0:2.0. The
   // expected lists below follow that order.
   std::map<std::string, iDevice*> found;
   for (iDevice* device :
        iDeviceTree::getDeviceTree()->findDeviceObjects(iDeviceTree::kFindDescendants, nullptr, nullptr, nullptr)) {
      if (device->get(kDevOrigin) != kOriginPCIScan) continue;

      auto const number = [&](tDevAttribute32Bit index) { return std::to_string(device->get(index)); };
      found[number(kDevBusNumber) + ':' + number(kDevSocketNumber) + '.' + number(kDevFunctionNumber)] = device;
   }
   return found;
}

std::vector<std::string> scannedAddresses()
{
   std::vector<std::string> addresses;
   for (auto const& [address, device] : scanned()) addresses.push_back(address);
   return addresses;
}

void addEndpoints(std::initializer_list<nSim::tPciAddress> addresses)
{
   for (nSim::tPciAddress address : addresses) pciBus().add(address, nSim::tPciIdentity{});
}

TEST_F(PCIScan, AdmitsFunctionsByItsRules)
{
   // 0:0.1 has no function 0 and so does not appear, while 0:1.0 and the last device of bus 255
   // do.
   addEndpoints({{0, 0, 1}, {0, 1, 0}, {255, 31, 0}});

   // A gap ends a device.
   addEndpoints({{0, 2, 0}, {0, 2, 2}});

   // A bridge among the functions is passed over; as function 0 it hides the others.
   addEndpoints({{0, 3, 0}, {0, 3, 2}, {0, 4, 1}, {1, 0, 0}});
   // Standing at function 1, this bridge fills the gap, so 0:3.2 is still found, unlike 0:2.2
   // above.
   pciBus().add<nSim::tPciBridge>({0, 3, 1}, 0, 1);
   pciBus().add<nSim::tPciBridge>({0, 4, 0}, 0, 2);

   // A device of one function may answer at all eight.
   addEndpoints({{0, 5, 0}, {0, 5, 1}});
   // Clears the header type, and with it the bit that marks a device of several functions; 0:5.1
   // is then left out although it is on the bus.
   pciBus().find({0, 5, 0})->poke(nSim::nConfig::kHeaderType, 1, 0);

   ASSERT_TRUE(machine.attach());
   EXPECT_THAT(scannedAddresses(), ElementsAre("0:1.0", "0:2.0", "0:3.0", "0:3.2", "0:5.0", "1:0.0", "255:31.0"));
}

TEST_F(PCIScan, DescribesAFunctionFromItsConfigurationSpace)
{
   pciBus().add({0, 3, 0}, {.vendor = 0x1111,
                            .device = 0x2222,
                            .subsystemVendor = 0x3333,
                            .subsystemDevice = 0x4444,
                            .revision = 5,
                            .interruptLine = 0xFF});
   addEndpoints({{0, 4, 0}});
   ASSERT_TRUE(machine.attach());

   iDevice& device = *scanned().at("0:3.0");
   for (auto [index, value] : {std::pair<tDevAttribute32Bit, u32>{kDevActualVendorNumber, 0x1111},
                               {kDevActualProductNumber, 0x2222},
                               {kDevSubsystemVendorNumber, 0x3333},
                               {kDevSubsystemProductNumber, 0x4444},
                               {kDevRevisionNumber, 5}})
      EXPECT_EQ(device.get(index), value) << index;

   tOwned<u32> const osHandle{static_cast<u32*>(device.get(kDevOSHandle, nullptr))};
   EXPECT_EQ(*osHandle, device.get(kDevHandle));
   EXPECT_THAT(device.get(kDevInterrupts, nullptr), ElementsAre(tDevSignal{0, 0xFF}));
   EXPECT_TRUE(scanned().at("0:4.0")->get(kDevInterrupts, nullptr).empty());
}

TEST_F(PCIScan, PassesOverAFailedProbeButNotAFailedDescription)
{
   addEndpoints({{0, 3, 0}, {0, 5, 0}});
   ASSERT_TRUE(machine.attach());

   // An earlier read of the scan arms the failure of the next one.
   auto const restartFailingAfter = [](unsigned offset) {
      // The hook stays on the function after this lambda returns, so it holds its own copy of
      // offset.
      pciBus().find({0, 3, 0})->onConfigAccess = [offset](unsigned at, auto) {
         if (at == offset && iDeviceTree::getDeviceTree()) nSim::failCall(nSim::kConfigRead);
      };
      busUnload(nullptr);
      return busLoad(nullptr);
   };

   EXPECT_EQ(restartFailingAfter(nSim::nConfig::kRevision), kStatusOSError);
   EXPECT_THAT(nSim::takeConsole(), testing::HasSubstr("startBusManager: OS init failure. status=-50202\n"));

   // Losing the vendor read drops 0:3.0 alone; the load succeeds and the scan goes on to 0:5.0.
   ASSERT_EQ(restartFailingAfter(nSim::nConfig::kVendor), 0);
   EXPECT_THAT(scannedAddresses(), ElementsAre("0:5.0"));
}

} // namespace
