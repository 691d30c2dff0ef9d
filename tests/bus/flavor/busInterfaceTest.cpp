/*
 * Opens a bus object on a simulated bus-interface chip and checks what the device has learned and
 * how the chip's registers were left. plugBoard() attaches first and fills the record list
 * afterwards, so a test can change registers or memory in between and let open() meet the change.
 * Faults in registers or start pointers give a warning, while a fault inside the list is logged
 * and the opening succeeds.
 */
#include "bus/flavor/tFlavorTest.h"
#include "hardware/tBusInterfaceBoard.h"
#include "hardware/tFirmwareRom.h"

using namespace std::chrono_literals;
using nSim::recordHeader;
using tBoard = nSim::tBusInterfaceBoard;

namespace {

constexpr u32 kSerialRecord = 4, kSlotRecord = 0x4741, kOtherRecord = 9;

class BusInterface : public tFlavorTest {
protected:
   /// Attaches while the chip has nothing to tell, so that the test's own bus object is the first to learn anything.
   tBoard& plugBoard()
   {
      tBoard& board = plug<tBoard>(0);
      attach();
      board.putWords(tBoard::kList, {recordHeader(kSerialRecord, 0), 1, 0});
      return board;
   }
};

TEST_F(BusInterface, FollowsEveryKindOfLinkAcrossPages)
{
   tBoard& board = plugBoard();
   board.putWords(0x14, {0x80});
   board.putWords(0x20, {1});
   board.putWords(0x80, {recordHeader(kOtherRecord, 0x1F0)});
   // The low two bits of a link tell how to follow it. Kind 0, at 0x80, names 0x1F0 outright. Kind
   // 1 takes the page from the word before its header, 0x0003FFFF, and so reaches 0x30010. Kind 2
   // is relative: 0x30010 + 0xE8 = 0x300F8.
   board.putWords(0x1EC, {0x0003FFFF, recordHeader(kOtherRecord, 0x0010 | 1)});
   board.putWords(0x30010, {recordHeader(kSlotRecord, 0xE8 | 2), 0x30, 0x040201});
   board.putWords(0x300F8, {recordHeader(kSerialRecord, 0), 0x55667788, 0x11223344});
   // The slot's format 0x040201 holds a shift of 4 in its third byte, so 0x70 >> 4 gives slot 7.
   board.chipRegister(0x30) = 0x70;
   board.chipRegister(tBoard::kPage) = 0x7700;
   board.stayBusyFor(19s);

   iBus* const bus = open();
   EXPECT_EQ(device()->get(kDevSerialNumber), 0x55667788u);
   EXPECT_EQ(device()->get(kDevSerialNumberHigh), 0x11223344u);
   EXPECT_EQ(device()->get(kDevSlotNumber), 7u);
   EXPECT_EQ(board.chipRegister(tBoard::kPortWindow), 0x408u);
   EXPECT_EQ(board.chipRegister(tBoard::kPage), 0x7700u);
   EXPECT_EQ(answer(bus, kBusAttributeFirmwareSize), kStatusNotPossible);

   closeAll();
   // plugBoard() left a list with serial number 1; whatever the second opening reads, the stored
   // number must win.
   board.putWords(0x20, {0});
   open();
   EXPECT_EQ(device()->get(kDevSerialNumber), 0x55667788u) << "a serial number stays";
}

TEST_F(BusInterface, AChipThatIsNotAsExpectedGivesAWarning)
{
   struct tCase {
      u32 reg, value;
      i32 warning;
   };
   for (auto [reg, value, warning] : {tCase{tBoard::kSignature, 0, kWarningHardwareFault},
                                      {tBoard::kVersion, 1, kWarningNotPossible},
                                      {tBoard::kState, 0, kWarningHardwareFault},
                                      {tBoard::kState, 3, kWarningHardwareFault},
                                      {tBoard::kBuild, 0x00FFFFFF, kWarningNotPossible},
                                      {tBoard::kPortWindow, 0x008, kWarningHardwareFault},
                                      {tBoard::kPortWindow, 0x407, kWarningHardwareFault}}) {
      startOver();
      plugBoard().chipRegister(reg) = value;
      open(warning);
      // The list holds serial number 1, so 0 shows that nothing was taken from it.
      EXPECT_EQ(device()->get(kDevSerialNumber), 0u);
   }

   // A start pointer of zero, or one that is not a multiple of 4, counts as a hardware fault.
   for (auto [address, pointer] : {std::pair{0x0Cu, 0u}, {0x0C, 0x22}, {0x10, 0}, {0x10, 0x41}}) {
      startOver();
      tBoard& board = plugBoard();
      board.putWords(address, {pointer});
      open(kWarningHardwareFault);
      EXPECT_EQ(board.chipRegister(tBoard::kPortWindow), 0x408u);
   }
}

TEST_F(BusInterface, ABrokenListIsLoggedAndTheBoardStillOpens)
{
   tBoard& board = plugBoard();
   // The first header has a relative link of distance 0 and leads back to itself. The others put
   // the slot out of reach or name space 2 or 3 in the low byte of the format, where this board
   // accepts space 1.
   for (auto [header, offset, format] : {std::tuple{0x00050002u, 0u, 0u},
                                         {recordHeader(kSlotRecord, 0), 0x1000, 0x401},
                                         {recordHeader(kSlotRecord, 0), 0x30, 0x402},
                                         {recordHeader(kSlotRecord, 0), 0x30, 0x403}}) {
      board.putWords(tBoard::kList, {header, offset, format});
      open();
      EXPECT_TRUE(hasLoggedAProblem());
      EXPECT_EQ(board.chipRegister(tBoard::kPortWindow), 0x408u);
      EXPECT_EQ(device()->get(kDevSlotNumber), kDevNumberUnknown);
      closeAll();
   }
}

} // namespace
