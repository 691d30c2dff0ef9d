// The maker's conventional boards: the chip's set-up, its firmware and the discovery of its channels.
#include "bus/flavor/tFlavorTest.h"
#include "support/dmaBoards.h"

#include <qvzor/core/tDevice.h>
#include <qvzor/dma.h>

using namespace std::chrono_literals;
using nSim::recordHeader;
using nSim::tDmaBoardOptions;
using nSim::tFirmwareRom;
using testing::ElementsAre;

namespace {

constexpr u32 kList = tFirmwareRom::kList, kTail = tFirmwareRom::kTail;
// The word after a tag is its value: the offset of the record list, or the exponent of the ROM's
// size.
constexpr u32 kListTag = 0x02000054, kSizeTag = 0x03000054, kSlotRecord = 0x4741;
constexpr u32 kAllFeatures = 0xE0000000;

class DmaController : public tFlavorTest {
protected:
   // Needed again after startOver(), because board and base belong to the machine that was there
   // when it ran.
   void plugBoard(tDmaBoardOptions const& options = {})
   {
      board = &plug<nSim::tDmaBoard>(options);
      base = board->windowAddress(1);
   }

   /// Gives the device a class, as an INF file would; without one the module leaves the chip alone.
   iBus* openAs(tDevEnumeratedAttributes deviceClass, i32 expectedStatus = 0, u32 features = kAllFeatures)
   {
      device()->set(kDevClass, deviceClass, nullptr);
      device()->set(kDevDMAFeatures, features, nullptr);
      return open(expectedStatus);
   }

   // Gives the five window registers in a fixed order, 0xB0, 0xC0, 0xC4, 0xD4, 0xF4, on which the
   // expected lists rely.
   std::vector<u32> windowRegisters()
   {
      std::vector<u32> values;
      for (u32 const offset : {0xB0, 0xC0, 0xC4, 0xD4, 0xF4}) values.push_back(board->chipRegister(offset));
      return values;
   }

   static i32 readRom(iBus* bus, u32 offset, u8* buffer, u32 size)
   {
      return STATUS_OF(bus->get(offset, buffer, size, status));
   }

   static i32 writeRom(iBus* bus, u32 offset, u8* buffer, u32 size)
   {
      return STATUS_OF(iBus_setFirmwareData(bus, offset, buffer, size, status));
   }

   nSim::tDmaBoard* board;
   u32 base;
};

TEST_F(DmaController, ABoardThatItsInfFileDescribesComesUpAtStartUp)
{
   writeDmaBoardInf(machine, {{"ELC", 1}, {"ZANTRetry", 9}});
   plugBoard({.slot = 5});
   board->rom.putHalves(kTail - 0x10 + 8, {0x100, 0x104, 0x0203, 0x1E02});
   // Clears the command register, so that the 6 found later, memory access plus bus mastering,
   // must have been set by the start-up.
   board->poke(0x04, 2, 0);
   // Just under the two seconds after which a busy chip is given up.
   board->stayBusyFor(1900ms);
   // While the ROM is read, 0xC4 holds its window; the check of the registers further down finds
   // it back at 0.
   board->onRomAccess = [&](auto&) { EXPECT_EQ(board->chipRegister(0xC4), base | 0x8B); };

   // Asking for the device is enough to bring the board up. No bus object has been opened by the
   // test yet.
   EXPECT_EQ(device()->get(kDevSerialNumber), 0x00C0FFEEu);
   EXPECT_EQ(device()->get(kDevSlotNumber), 5u);
   EXPECT_THAT(windowRegisters(), ElementsAre(0, base | 0x80, 0, 0, 0));
   EXPECT_EQ(board->peek(0x04, 2), 6u);
   EXPECT_EQ(board->chipRegister(0x30), 9u);
   EXPECT_EQ(board->chipRegister(0x4F0), 0x80u);

   board->chipRegister(0x32C) = 1;
   iBus* const bus = open();
   // The opening adds 0x400 and keeps the 0x80 from the start-up.
   EXPECT_EQ(board->chipRegister(0x4F0), 0x480u);
   EXPECT_EQ(answer(bus, kBusAttributeDMAChannelCount), 4);
   EXPECT_EQ(answer(bus, kBusAttributeDMARequestCount), 8);
   EXPECT_EQ(answer(bus, kBusAttributeWindowBusAddress, kBusWindowDefault, 0), base);

   auto const elcWords = [&](u32 line) {
      std::vector<u32> words;
      for (u32 word = 0; word < 10; ++word) words.push_back(pciFlavorOf(bus)._getELCWord(line, word));
      return words;
   };
   EXPECT_THAT(elcWords(1), ElementsAre(0x40000000, 0x100, 0x0203, 0x104, 0x1E02, 8, 0x80, 0x80000000, 0, 0x210));
   EXPECT_THAT(elcWords(5), ElementsAre(0x40000000, 0x100, 0x0203, 0x104, 0x1E02, 0x800, 0x8000, 0, 0, 0x250));
   EXPECT_THAT(std::span(pciFlavorOf(bus)._getELCPointer(5), 2), ElementsAre(6, 0xFF));
   EXPECT_EQ(pciFlavorOf(bus)._getDARWord(0, kDARStatusOffset), 0u);
}

TEST_F(DmaController, TheFirmwareMaySayHowTheWindowsAreOpened)
{
   plugBoard();
   // With 0x0300 in front, the fourth and sixth halves are the low bits of registers 0xC0 and
   // 0xC4, in place of the usual 0x80 in 0xC0.
   board->rom.putHalves(kTail - 0x20, {0x0300, 0, 0, 0x0F8A, 0, 0x0047});
   openAs(kDeviceClassPwog);
   EXPECT_THAT(windowRegisters(), ElementsAre(0, base | 0xF8A, base | 0x47, 0, 0));

   closeAll();
   // Only the leading half changes. The two window values are still in the ROM but are no longer
   // applied.
   board->rom.putHalves(kTail - 0x20, {0x0400});
   open();
   EXPECT_THAT(windowRegisters(), ElementsAre(0, 0, 0, 0, 0));
}

TEST_F(DmaController, AChipThatStaysBusyIsLoggedAfterTwoSeconds)
{
   plugBoard();
   // Attaching comes before the chip turns busy, so the whole wait falls into the measured
   // opening.
   attach();
   board->stayBusyFor(1h);
   auto const start = nSim::now();
   openAs(kDeviceClassDAQ, kStatusHardwareFault);
   // The simulated clock advances during the wait, so two seconds are measured without the test
   // taking that long.
   EXPECT_NEAR((nSim::now() - start) / 1ms, 2000, 10);
   EXPECT_TRUE(hasLoggedAProblem());
}

TEST_F(DmaController, AVxiBoardGetsItsChipPlacedOnce)
{
   plugBoard({.vxi = true});
   board->poke(0x40, 4, 0xABCD0081);
   iBus* const bus = openAs(kDeviceClassVXI, 0, nDMAFeature::kEnabled);
   // The chip is placed 0x1800 into the board's own window, and register 0xB0 gets that address
   // with 0x80 added.
   EXPECT_EQ(board->peek(0x10), base + 0x1800);
   // The word at 0x40 must read as it did before the chip was placed.
   EXPECT_EQ(board->peek(0x40), 0xABCD0081);
   EXPECT_EQ(board->chipRegister(0xB0), (base + 0x1800) | 0x80);
   EXPECT_EQ(answer(bus, kBusAttributeDMAChannelCount), 4);

   closeAll();
   board->chipRegister(0xB0) = 0;
   device()->set(kDevZantRetry, 3, nullptr);
   open();
   // Had the placing been repeated, the register would hold an address again. The retry value
   // below shows that the rest of the set-up does run a second time.
   EXPECT_EQ(board->chipRegister(0xB0), 0u);
   EXPECT_EQ(board->chipRegister(0x30), 3u);

   closeAll();
   device()->set(kDevZantRetry, 4, nullptr);
   // With this limit in force the new retry value 4 is not written, and the 3 from the opening
   // before remains.
   tDevice::from(device())->_getConfiguration().zantRetryLimitToSMP.setByUser(1);
   open();
   EXPECT_EQ(board->chipRegister(0x30), 3u);
}

TEST_F(DmaController, TheIdentifierSelectsTheRequestLinesAndTheKindOfChannel)
{
   struct tCase {
      u32 chip, channels, features, requests;
      bool makesChannels;
   };
   // The number of request lines follows from the chip's identifier alone, whatever channel count
   // the board reports: 2 for the older chip, 4 or 8 for the newer ones, 0 for an unknown one.
   for (auto [chip, channels, features, requests, makesChannels] :
        {tCase{nSim::kOlderChip | 0x7705, 4, kAllFeatures, 2, true},
         {nSim::kNewerChipA | 2, 1, kAllFeatures, 4, false},
         {nSim::kNewerChipC, 8, kAllFeatures, 4, true},
         {nSim::kNewerChipD, 4, 0, 4, false},
         {nSim::kNewerChipB, 0, kAllFeatures, 8, true},
         {0xFFF0FFFF, 15, kAllFeatures, 0, false}}) {
      startOver();
      plugBoard({.chip = chip, .channels = channels});
      iBus* const bus = openAs(kDeviceClassDAQ, 0, features);
      EXPECT_EQ(answer(bus, kBusAttributeDMARequestCount), requests);

      // Asks the flavor directly, so the channel count does not matter: the chip that reports 0
      // channels still makes one.
      iDMAChannel* const channel = flavorOf(bus).createDMAChannel(0, 1);
      EXPECT_EQ(channel != nullptr, makesChannels) << std::hex << chip;
      // Also called with null, for the chips that make no channel.
      flavorOf(bus).destroyDMAChannel(channel);
   }
}

TEST_F(DmaController, EveryChannelThatADriverIsToldOfCanBeReservedAtOnce)
{
   struct tCase {
      u32 chip, asked, told;
   };
   // The older chip has 2 channels whatever the board reports, so both 4 and 1 become 2. The newer
   // ones are capped at what can be reserved: 8 becomes 4 on one chip and stays 8 on another,
   // while smaller counts pass unchanged.
   for (auto [chip, asked, told] : {tCase{nSim::kOlderChip, 4, 2},
                                    {nSim::kOlderChip | 0x7705, 1, 2},
                                    {nSim::kNewerChipA, 8, 4},
                                    {nSim::kNewerChipB, 8, 8},
                                    {nSim::kNewerChipB, 6, 6},
                                    {nSim::kNewerChipD, 3, 3},
                                    {0xFFF0FFFF, 8, 0}}) {
      SCOPED_TRACE(testing::Message() << std::hex << chip << std::dec << " with " << asked);
      startOver();
      plugBoard({.chip = chip, .channels = asked});
      iBus* const bus = openAs(kDeviceClassDAQ);
      ASSERT_EQ(answer(bus, kBusAttributeDMAChannelCount), told);

      std::vector<iDMAChannel*> reserved;
      for (u32 number = 0; number < told; ++number) {
         reserved.push_back(bus->reserveDMAResources(number, number, nullptr));
         EXPECT_TRUE(reserved.back()) << "channel " << number;
      }
      // One reservation beyond the number told has to fail, so the number is neither too high nor
      // too low.
      EXPECT_EQ(STATUS_OF(bus->reserveDMAResources(status)), kStatusNotPresent);
      for (iDMAChannel*& channel : reserved) bus->relinquishDMAResources(channel, nullptr);
   }
}

TEST_F(DmaController, TheAddressEventsOfAtMostEightChannelsAreDescribed)
{
   plugBoard({.channels = 15});
   board->rom.putHalves(0x1000 - 44, {0x10, 0x20, 0, 0x0403, 0x1A01});
   tBusFlavorPCI& flavor = pciFlavorOf(openAs(kDeviceClassDAQ));
   auto const darWords = [&](u32 channel) {
      std::vector<u32> words;
      for (u32 word = 0; word < 6; ++word) words.push_back(flavor._getDARWord(channel, word));
      return words;
   };
   // The ROM's halves 0, 3, 1 and 4 become words 0 to 3. Word 4 is a single bit that moves with
   // the channel, 1 << (channel + 4): 0x20 for channel 1 and 0x800 for channel 7.
   EXPECT_THAT(darWords(1), ElementsAre(0x10, 0x0403, 0x20, 0x1A01, 0x20, 0x08000000));
   EXPECT_THAT(darWords(7), ElementsAre(0x10, 0x0403, 0x20, 0x1A01, 0x800, 0));
   // The board reports 15 channels, but the descriptions stop at number 7.
   EXPECT_THAT(darWords(8), testing::Each(0));
}

TEST_F(DmaController, AnElcBlockMayBeAbsentButMustEnd)
{
   plugBoard();
   // 0xFFFF as a block offset says that there is no block.
   board->rom.putHalves(kTail - 0x10, {0xFFFF});
   tBusFlavorPCI& flavor = pciFlavorOf(openAs(kDeviceClassDAQ));
   EXPECT_EQ(flavor._getELCWord(0, kELCFlags), 0u);
   EXPECT_EQ(flavor._getELCPointer(0), nullptr);

   // A block that runs to the end of the ROM costs only its own line.
   closeAll();
   constexpr u32 kFirstLineProgram = 0x200;
   board->rom.putHalves(kTail - 0x10, {kFirstLineProgram});
   board->rom.putHalves(kTail - 0x10 + 6, {0xFF8});
   board->rom.putWords(0xFF8, {1, 2});
   iBus* const bus = open();
   for (u32 const line : {0, 1, 2, 4, 7}) {
      EXPECT_EQ(pciFlavorOf(bus)._getELCWord(line, kELCFlags), 0x40000000u) << line;
      EXPECT_NE(pciFlavorOf(bus)._getELCPointer(line), nullptr) << line;
   }
   for (u32 word = 0; word < kELCWordCount; ++word)
      EXPECT_EQ(pciFlavorOf(bus)._getELCWord(3, word), word == kELCBlockOffset ? kNoELCBlock : 0u) << word;
   EXPECT_EQ(pciFlavorOf(bus)._getELCPointer(3), nullptr);
   EXPECT_EQ(answer(bus, kBusAttributeDMARequestCount), 8);
}

TEST_F(DmaController, FirmwareAccessIsCheckedAndLeavesTheWindowsAsTheyWere)
{
   plugBoard();
   iBus* const bus = open();
   // Gives every window register its own value, such as 0xB000 for 0xB0, so that a register left
   // changed or mixed up with another would show.
   for (u32 const offset : {0xB0, 0xC0, 0xC4, 0xD4, 0xF4}) board->chipRegister(offset) = offset << 8;

   u8 bytes[8] = {1, 2, 3, 4};
   EXPECT_EQ(writeRom(bus, 0xFFC, bytes, 4), 0);
   EXPECT_EQ(readRom(bus, 0xFF8, bytes, 8), 0);
   // The first four bytes come from the untouched part of the ROM, the others from the write to
   // its last word.
   EXPECT_THAT(bytes, ElementsAre(0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4));
   EXPECT_THAT(windowRegisters(), ElementsAre(0xB000, 0xC000, 0xC400, 0xD400, 0xF400));

   tBusFirmwareWrite write{0x900, bytes, 1};
   bus->_set(kBusKeyFirmwareWrite, sizeof write, &write, nullptr);
   // The answer comes back in the same structure: the top bit is set in the size and the count of
   // 1 stays below it.
   EXPECT_EQ(write.size, 0x80000001);

   // From here on the requests must be settled before the hardware is reached. An offset of 0x1000
   // is past the end, and 8 bytes from 0xFFC would end at 0x1004. A request for no bytes succeeds.
   board->onChipAccess = [](auto&) { ADD_FAILURE() << "the chip was touched"; };
   EXPECT_EQ(readRom(bus, 0x1000, bytes, 1), kStatusBadReadOffset);
   EXPECT_EQ(readRom(bus, 0xFFC, bytes, 8), kStatusBufferTooSmall);
   EXPECT_EQ(writeRom(bus, 0x1000, bytes, 1), kStatusBadWriteOffset);
   EXPECT_EQ(writeRom(bus, 0xFFC, bytes, 8), kStatusBadWriteCount);
   EXPECT_EQ(readRom(bus, 0, nullptr, 1), kStatusInvalidObject);
   EXPECT_EQ(readRom(bus, 0, bytes, 0), 0);
}

TEST_F(DmaController, ARomLargerThanItsWindowEndsWithTheWindow)
{
   plugBoard();
   // The exponent 16 gives a size of 1 << 16 = 0x10000, while the window still shows 0x1000 bytes.
   board->rom.putWords(0, {kSizeTag, 16});
   iBus* const bus = open();
   u8 bytes[8];
   EXPECT_EQ(answer(bus, kBusAttributeFirmwareSize), 0x10000);
   EXPECT_EQ(readRom(bus, 0xFF8, bytes, 8), 0);
   EXPECT_EQ(readRom(bus, 0xFFC, bytes, 8), kStatusBufferTooSmall);
   // The offset is inside the ROM but behind the window, so the count is refused and not the
   // offset.
   EXPECT_EQ(writeRom(bus, 0x8000, bytes, 1), kStatusBadWriteCount);
}

TEST_F(DmaController, TheTagsAndRecordsGiveTheRomsSizeOrAnError)
{
   struct tCase {
      char const* name;
      std::vector<std::uint32_t> tags, list;
      std::int64_t size;
   };
   // Sizes are exponents: 7 gives 0x80 and 9 gives 0x200. In a tag, 6 is out of range and the
   // default 0x1000 applies; in a record, 33 is an error. In the case with the unknown record, the
   // relative link of 4 leads to the size record in the very next word. The 0x400 zero words fill
   // the ROM without an end mark.
   for (tCase const& test : {
           tCase{"no firmware", {0xFFFFFFFF}, {}, 0x1000},
           {"size tag", {1, 1, kSizeTag, 7}, {}, 0x80},
           {"size tag out of range", {kSizeTag, 6}, {}, 0x1000},
           {"no list", {kListTag, 0}, {}, 0x1000},
           {"tags to the end", std::vector<std::uint32_t>(0x400), {}, kStatusHardwareFault},
           {"unknown record", {kListTag, kList}, {recordHeader(9, 4 | 2), recordHeader(3, 0), 9}, 0x200},
           {"bad size record", {kListTag, kList}, {recordHeader(3, 0), 33}, kStatusFirmwareFault},
           {"bad link kind", {kListTag, kList}, {recordHeader(9, 3)}, kStatusHardwareFault},
           {"cycle", {kListTag, kList}, {0x00050002}, kStatusHardwareFault},
           {"link out of the window", {kListTag, kList}, {recordHeader(9, 0x1000)}, kStatusHardwareFault},
           {"slot out of the window",
            {kListTag, kList},
            {recordHeader(kSlotRecord, 0), 0x1000, 0x401},
            kStatusHardwareFault},
           {"slot in an unknown space",
            {kListTag, kList},
            {recordHeader(kSlotRecord, 0), 0x40, 0x404},
            kStatusNotPossible},
           {"slot of an unknown width",
            {kListTag, kList},
            {recordHeader(kSlotRecord, 0), 0x40, 0x301},
            kStatusNotPossible},
        }) {
      startOver();
      plugBoard();
      // std::exchange hands out the present offset and moves it on by 4, so the words land one
      // after another.
      for (u32 offset = 0; u32 word : test.tags) board->rom.putWords(std::exchange(offset, offset + 4), {word});
      for (u32 offset = kList; u32 word : test.list) board->rom.putWords(std::exchange(offset, offset + 4), {word});
      EXPECT_EQ(answer(open(), kBusAttributeFirmwareSize), test.size) << test.name;
      // The windows opened for reading must be closed again after a failure too.
      EXPECT_THAT(windowRegisters(), testing::Each(0)) << test.name;
   }
}

TEST_F(DmaController, TheSlotIsReadWhereTheListSays)
{
   struct tCase {
      u32 offset, format, slot;
   };
   // The third byte of the format is a shift, and the low four bits of the result are the slot.
   // 0xE61F ends in 0xF, which means unknown; shifted by 8 it is 0xE6, hence slot 6. In the second
   // space, 0x90 >> 4 gives 9.
   for (auto [offset, format, slot] :
        {tCase{0x40, 0x0401, kDevNumberUnknown}, {0x40, 0x080401, 6}, {0x42, 0x0101, 6}, {0x22, 0x040202, 9}}) {
      startOver();
      plugBoard({.slot = 0xE61F});
      board->deviceRegisters[0x22] = std::byte{0x90};
      board->rom.putWords(kList, {recordHeader(kSlotRecord, 0), offset, format});
      // The answer is dropped on purpose: the question makes the list be read, and the slot is
      // stored on the way.
      answer(open(), kBusAttributeFirmwareSize);
      EXPECT_EQ(device()->get(kDevSlotNumber), slot) << std::hex << format;
   }

   // The third space is paged, and a slot that the device has stays.
   closeAll();
   std::vector<u32> pages;
   // Notes just the writes to the page register, so the order of the pages can be compared as a
   // whole.
   board->onChipAccess = [&](nSim::tAccess const& access) {
      if (access.isWrite && access.offset == 0xD4) pages.push_back(access.value);
   };
   board->rom.putWords(kList, {recordHeader(kSlotRecord, 0), 0x7022, 0x050203});
   board->chipRegister(0xD4) = 1;
   EXPECT_EQ(answer(open(), kBusAttributeFirmwareSize), 0x1000);
   // The offset 0x7022 splits into page 0x7000 and 0x22 within it. The 1 at the end is the page
   // that was selected before.
   EXPECT_THAT(pages, ElementsAre(0, 0x7000, 1));
   EXPECT_EQ(device()->get(kDevSlotNumber), 9u);
}

class DmaControllerOutOfMemory : public DmaController {
   // The older chip has two request lines and two channels, which the checks at the end of the
   // test rely on.
   void buildMachine() override { plugBoard({.chip = nSim::kOlderChip}); }
};

TEST_F(DmaControllerOutOfMemory, GivesAWholeBusObjectOrNone)
{
   underAllocationFailures([&](tAllocationFault& fault) {
      iDevice* const owner = device();
      owner->set(kDevClass, kDeviceClassDAQ, nullptr);
      owner->set(kDevDMAFeatures, kAllFeatures, nullptr);
      // Without a saved numbering each attempt has to number the windows anew, so those
      // allocations are put to the test as well.
      tDevice::from(owner)->_setSavedWindowDescriptor(nullptr, nullptr);

      iBus* bus = nullptr;
      i32 status = 0;
      fault.during([&] { bus = owner->newBusObject(&status); });
      // A warning is positive and comes with a bus object. A negative status must come without
      // one.
      EXPECT_EQ(status < 0, bus == nullptr);
      // After a failed attempt the same device must still be able to give a bus object once memory
      // is available.
      if (!bus) bus = owner->newBusObject(nullptr);

      ASSERT_NE(bus, nullptr);
      EXPECT_EQ(answer(bus, kBusAttributeWindowSize, kBusWindowMemory, 2), 0x1000);
      EXPECT_EQ(answer(bus, kBusAttributeDMARequestCount), 2);
      EXPECT_NE(pciFlavorOf(bus)._getELCPointer(1), nullptr);
      busDeleteBusObject(bus);
   });
}

} // namespace
