/*
 * Lays out PCI capability lists in simulated configuration space, opens a bus object and reads the
 * subsystem and link attributes back from the device. A bus object scans when it is made, so the
 * tests change configuration space between closeAll() and open(). Besides the ordinary list there
 * is a hidden entry: the scan writes 0x5AC3 to offset 0, and a hook on configuration accesses
 * answers by placing the entry's offset, divided by 4, at 0x0F.
 */
#include "bus/flavor/tFlavorTest.h"

#include <qvzor/core/tBusManager.h>
#include <qvzor/core/tDevice.h>

using testing::ElementsAre;

namespace {

constexpr u8 kSubsystem = 0x0D, kExpress = 0x10, kPowerManagement = 0x01;

class CapabilityScan : public tFlavorTest {
protected:
   /// The greatest speed and width, then the current ones.
   std::vector<u32> link()
   {
      return {device()->get(kDevMaxTransferSpeed), device()->get(kDevMaxLinkWidth),
              device()->get(kDevCurrentTransferSpeed), device()->get(kDevCurrentLinkWidth)};
   }

   // Plugged while the fixture is constructed, hence before a test body can attach or ask for the
   // device.
   nSim::tPciFunction& board = plug();
};

TEST_F(CapabilityScan, ReadsTheSubsystemAndTheLink)
{
   board.addCapability(kPowerManagement);
   board.addCapability(kSubsystem, {0xBBBBAAAA});
   // The words start 4 bytes into the entry, so 0x42 lies at 0x0C and 0x11 at 0x12. The low digit
   // is the speed code and the next ones are the width: 0x42 means 5000 and 4 lanes, 0x11 means
   // 2500 and 1 lane.
   unsigned const express = board.addCapability(kExpress, {0, 0, 0x42, 0x11 << 16});
   open();
   EXPECT_EQ(device()->get(kDevSubsystemVendorNumber), 0xAAAAu);
   EXPECT_EQ(device()->get(kDevSubsystemProductNumber), 0xBBBBu);
   EXPECT_THAT(link(), ElementsAre(5000, 4, 2500, 1));

   struct tCase {
      u32 linkStatus, speed, width;
      i32 status;
   };
   // Width 0x20 in 0x204 is 32 lanes. Width 3 and speed code 5 are not known here; such a field
   // falls back to the lowest value, 1 lane or 2500, with a warning, while the other field is
   // still used.
   for (auto [linkStatus, speed, width, status] : {tCase{0xC3, 8000, 12, 0},
                                                   {0x204, 16000, 32, 0},
                                                   {0x31, 2500, 1, kWarningUnknownEncoding},
                                                   {0x85, 2500, 8, kWarningUnknownEncoding}}) {
      closeAll();
      board.poke(express + 0x12, 2, linkStatus);
      open(status);
      EXPECT_THAT(link(), ElementsAre(5000, 4, speed, width));
   }
}

TEST_F(CapabilityScan, GivesUpOnAListThatLoops)
{
   unsigned const entry = board.addCapability(kPowerManagement);
   // The byte after the identifier is the link to the next entry; here it points at its own entry.
   board.poke(entry + 1, 1, entry);
   attach();

   int reads = 0;
   board.onConfigAccess = [&](unsigned offset, auto) { reads += offset == entry; };
   open();
   // The limit equals the number of 4-byte places behind the standard header: (0x100 - 0x40) / 4 =
   // 48.
   EXPECT_EQ(reads, 48);
}

TEST_F(CapabilityScan, EndsTheListAtAnEntryThatRunsPastConfigurationSpace)
{
   // The link registers lie 0x0C to 0x13 into the entry; a hidden one is found at the same place as one in the list.
   constexpr unsigned kLastExpressEntry = 0xEC, kLastWord = 0xFC;
   board.addCapability(kPowerManagement);
   // The first entry sits at 0x50, so 0x51 is its link. An entry at 0xF0 would need bytes up to
   // 0x103, whereas one at 0xEC ends exactly at 0xFF.
   board.poke(0x51, 1, kLastExpressEntry + 4);
   board.poke(kLastExpressEntry + 4, 2, kExpress);
   board.poke(kLastWord, 2, kExpress);
   board.onConfigAccess = [&](unsigned offset, std::optional<std::uint32_t> written) {
      if (offset == 0 && written == 0x5AC3) board.poke(0x0F, 1, kLastWord / 4);
   };
   open();
   EXPECT_EQ(device()->get(kDevCurrentLinkWidth), kCodeUnknown);

   closeAll();
   board.poke(0x51, 1, kLastExpressEntry);
   board.poke(kLastExpressEntry, 2, kExpress);
   board.poke(kLastExpressEntry + 0x0C, 4, 0x21);
   board.poke(kLastExpressEntry + 0x12, 2, 0x11);
   open();
   EXPECT_THAT(link(), ElementsAre(2500, 2, 2500, 1));
}

TEST_F(CapabilityScan, LooksForAHiddenLinkOnlyWhereThereIsAList)
{
   board.poke(0xC0, 2, kExpress);
   board.poke(0xCC, 4, 0x21);
   board.poke(0xD2, 2, 0x11);
   board.onConfigAccess = [&](unsigned offset, std::optional<std::uint32_t> written) {
      // 0xC0 / 4 is 0x30; the top bit is set as well and must be ignored when the offset is
      // formed.
      if (offset == 0 && written == 0x5AC3) board.poke(0x0F, 1, 0xC0 / 4 | 0x80);
   };
   open();
   // The hook would have stored 0xB0 here, so 0 proves that the probing write never came.
   EXPECT_EQ(board.peek(0x0F, 1), 0u);

   closeAll();
   board.addCapability(kPowerManagement);
   open();
   EXPECT_THAT(link(), ElementsAre(2500, 2, 2500, 1));
}

TEST_F(CapabilityScan, APointerIntoTheStandardHeaderEndsTheWalk)
{
   // The subsystem word, with the link registers behind it, looks like an entry of PCI Express.
   constexpr unsigned kInHeader = 0x2C;
   board.poke(kInHeader, 2, kExpress);
   board.poke(kInHeader + 0x0C, 4, 0x21);
   board.poke(kInHeader + 0x12, 2, 0x11);
   std::vector<u32> const unknown = link();

   // No capability has been added yet, so the status bit that announces a list has to be set by
   // hand.
   board.poke(0x06, 2, board.peek(0x06, 2) | nSim::nConfig::kHasCapabilities);
   board.poke(0x34, 1, kInHeader);
   open();
   EXPECT_EQ(link(), unknown) << "in the list";

   closeAll();
   // The hidden entry is looked for only if there is a list, so one is needed to get as far as the
   // pointer.
   board.addCapability(kPowerManagement);
   board.onConfigAccess = [&](unsigned offset, std::optional<std::uint32_t> written) {
      if (offset == 0 && written == 0x5AC3) board.poke(0x0F, 1, kInHeader / 4);
   };
   open();
   EXPECT_EQ(link(), unknown) << "hidden";
}

TEST_F(CapabilityScan, AFailureUndoesTheActivation)
{
   board.addMemoryWindow(0, 0x1000);
   board.addCapability(kSubsystem, {0xBBBBAAAA});
   open();
   closeAll();

   // Each round fails one configuration access later than the round before, until an opening gets
   // through without reaching the failing one.
   for (int nth = 1;; ++nth) {
      nSim::failCall(nSim::kAnyConfigAccess, nth);
      i32 status = 0;
      iBus* bus = device()->newBusObject(&status);
      busDeleteBusObject(bus);
      bool const struck = nSim::stopFailing() != 0;
      EXPECT_EQ(status, struck ? kStatusOSError : 0);
      EXPECT_EQ(device()->get(kDevSubsystemVendorNumber), 0xAAAAu);
      if (!struck) break;
   }

   // The two low bits of the first pointer and of each next one are reserved.
   board.poke(0x54, 4, 0xDDDDCCCC);
   // 0x52 with its low two bits cleared is 0x50, where the subsystem entry lies.
   board.poke(0x34, 1, 0x52);
   open();
   EXPECT_EQ(device()->get(kDevSubsystemVendorNumber), 0xCCCCu);

   closeAll();
   unsigned const next = board.addCapability(kSubsystem, {0xFFFFEEEE});
   board.poke(0x51, 1, next | 3);
   open();
   // Both entries are in the list now, and the later one decides.
   EXPECT_EQ(device()->get(kDevSubsystemVendorNumber), 0xEEEEu);
}

TEST_F(CapabilityScan, TheRootKeepsItsOwnAttributesWhateverSitsInTheFirstSlot)
{
   attach();
   iDevice* const root = sBusManager->_getRootDevice();
   u32 const vendor = root->get(kDevSubsystemVendorNumber);
   tDevEnumeratedAttributes const width = root->get(kDevCurrentLinkWidth);

   for (bool const express : {true, false}) {
      nSim::tPciFunction& first = nSim::pciBus().add({0, 0, 0}, {.device = 0x4321});
      first.addCapability(kSubsystem, {0xBBBBAAAA});
      if (express) first.addCapability(kExpress, {0, 0, 0x42, 0x11 << 16});
      bool wroteTheVendor = false;
      // A write to offset 0 is the trace of the search for a hidden entry, which must not touch a
      // function that merely shares the root's address.
      first.onConfigAccess = [&](unsigned offset, std::optional<std::uint32_t> written) {
         wroteTheVendor |= offset == 0 && written.has_value();
      };

      open(root);
      EXPECT_EQ(root->get(kDevSubsystemVendorNumber), vendor) << "express " << express;
      EXPECT_EQ(root->get(kDevCurrentLinkWidth), width) << "express " << express;
      EXPECT_FALSE(wroteTheVendor) << "express " << express;
      closeAll();
   }
}

TEST_F(CapabilityScan, AnExpressBoardLosesTheSettingsOfItsClassButNotThoseOfItsInfFile)
{
   board.addCapability(kExpress, {0, 0, 0x11, 0x11 << 16});
   device()->set(kDevClass, kDeviceClassDAQ, nullptr);
   tDeviceConfiguration& settings = tDevice::from(device())->_getConfiguration();
   // setByUser() marks the value as coming from the INF file, which is what lets it survive the
   // opening.
   settings.zantRetry.setByUser(5);

   open();
   EXPECT_EQ(settings.programZant.value + settings.discoverChannels.value + settings.defaultWindow.value, 0u);
   EXPECT_EQ(settings.zantRetry.value, 5u);
}

} // namespace
