// What reaches the chips' registers, and what is refused on the way.
#include "dma/tChipTest.h"

#include <qvzor/core/tMiniZANTChannel.h>
#include <qvzor/core/tZANTChannel.h>

namespace {

using namespace nRegister;
using Programming = tChipTest;

// Compares the exact sequence of writes for an inbound start. The control word goes out twice,
// first without its top bit and last with it, so the channel starts only after its settings and
// the address of its list are in place.
TEST_F(Programming, WritesWholeWordsToTheNewerChip)
{
   boot();
   receiveInto(4096);
   ASSERT_EQ(control(kDMAStart), 0);

   EXPECT_EQ(takeWrites(), (tAccesses{{kOperation, 4, 0x80000010},
                                      {kDAR, 4, 0},
                                      {kControl, 4, 0x1659481C},
                                      {kMemory, 4, 0x00E00600},
                                      {kDevice, 4, 0x00E40641},
                                      {kLink, 4, 0x00E00700},
                                      {kLinkAddress, 4, peek(kLinkAddress)},
                                      {kCommand, 2, 1},
                                      {kControl, 4, 0x9659481C}}));
}

// Each word goes out as two halves, the high one at the lower offset first. The DAR follows the
// device word here, while the newer chip gets it right after the operation word.
TEST_F(Programming, WritesHalvesToTheOlderChipAndCutsToItsGranule)
{
   boot({.chip = nSim::kOlderChip});
   set(kDMAAttrSplitToGranule, kDMAEnabled);
   tBuffer const& buffer = sendFrom(100000);
   ASSERT_EQ(control(kDMAProgram), 0);

   tAccesses expected;
   // Programming alone writes neither the command nor the control word with its top bit, so the
   // list ends with the link address. That address depends on where the list was allocated and is
   // read back.
   for (auto const& [reg, word] : {std::pair<u32, u32>{kOperation, 0x80000010},
                                   {kControl, 0x16594814},
                                   {kMemory, 0x00E08689},
                                   {kDevice, 0x00E48641},
                                   {kDAR, 0},
                                   {kLink, 0x00E08789},
                                   {kLinkAddress, peek(kLinkAddress)}}) {
      expected.push_back({std::uint32_t(reg), 2, std::uint32_t(word >> 16)});
      expected.push_back({std::uint32_t(reg + 2), 2, std::uint32_t(word & 0xFFFF)});
   }
   EXPECT_EQ(takeWrites(), expected);
   // The two pieces adjoin: the second starts 32768 bytes into the buffer, and 32768 + 67232 gives
   // the full 100000.
   EXPECT_EQ(programmedChain(), (tChain{{32768, buffer.address()}, {67232, buffer.address() + 32768}}));

   ASSERT_EQ(control(kDMAStart), 0);
   feed(100000);
   EXPECT_TRUE(holdsStream(received(), 100000));
   EXPECT_EQ(total(), 50000u);
}

TEST_F(Programming, CutsToASmallGranuleOnlyWhatIsReadThroughTheBridge)
{
   boot({.chip = nSim::kOlderChip});
   // Set after the boot and before the first programming, when the list is cut.
   board->chipRegister(0x440) = 2 << 6;
   set(kDMAAttrSplitToGranule, kDMAEnabled);
   // Programs anew on each call, so the sizes reflect the buffer and settings of that moment.
   auto const sizes = [&] {
      control(kDMAProgram);
      std::vector<u32> result;
      for (tDescriptor const piece : programmedChain()) result.push_back(piece.size);
      return result;
   };

   sendFrom(7);
   // An odd byte at the end gets a piece of its own, so 7 becomes 6 + 1, while 4 stays whole.
   // Inbound, 9 stays whole until the device port is the bridge and then becomes 8 + 1.
   EXPECT_THAT(sizes(), testing::ElementsAre(6, 1));
   sendFrom(4);
   EXPECT_THAT(sizes(), testing::ElementsAre(4));
   receiveInto(9);
   EXPECT_THAT(sizes(), testing::ElementsAre(9));
   set(kDMAAttrDevicePort, kDMAPortBridge);
   receiveInto(9);
   EXPECT_THAT(sizes(), testing::ElementsAre(8, 1));
}

/// Ids and values are plain numbers here, since drivers may have been built with those.
struct tFieldCase {
   // Writing `value` to the attribute `id` must make the register `reg` read `word` once the
   // channel is programmed.
   u32 id, value, reg, word;
   // Selects the setter. It cannot be derived from the id, as the two kinds share numbers: 0x10003
   // appears in both, with different registers.
   bool isU32 = false;
};

// Runs tables of single settings. Each row is applied alone to a channel with default settings, so
// the expected word shows the effect of that one attribute.
class Fields : public tChipTest {
protected:
   /// Each case starts from a reset, which must have undone the one before.
   void check(std::initializer_list<tFieldCase> cases)
   {
      tBuffer const& buffer = newBuffer(64);
      for (auto const& field : cases) {
         // The reset also takes the buffer away, which is why it is set again before the channel
         // can be programmed.
         control(kDMAReset);
         set(kDMAAttrBufferDestination, buffer);
         EXPECT_EQ(field.isU32 ? set(tDMAU32Attr{field.id}, field.value)
                               : set(tDMAAttr{field.id}, tDMAAttrVal{field.value}),
                   0);
         control(kDMAProgram);
         // In the upper half of the control word only the higher bit of each pair is compared. The
         // default 0x1659481C therefore appears in the tables as 0x0208481C.
         u32 const word = field.reg == kControl ? peek(kControl) & 0xAAAAFFFF : peek(field.reg);
         EXPECT_EQ(word, field.word) << std::hex << field.id << " = " << field.value << " gives " << word;
      }
   }
};

// Rows are best read against the default words: 0x0208481C for control after the mask, 0x00E00600
// for memory, 0x00E40641 for the device and 0x00E00700 for the link. Id 0x10018, for example, adds
// the top bit to the link word and gives 0x80E00700.
TEST_F(Fields, OfTheFamilyAndTheNewerChip)
{
   boot();
   check({
      {0x10022, 0x1000D, kControl, 0x0208081C},
      {0x10003, 0x1000D, kControl, 0x0208C81C},
      {0x10001, 0x10004, kControl, 0x0208485C},
      {0x10001, 0x10006, kControl, 0x020848DC},
      {0x10002, 0x10007, kControl, 0x0208480C},
      {0x10002, 0x1000A, kControl, 0x0208482C},
      {0x10004, 0x10013, kControl, 0x0208681C},
      {0x10005, 0x10011, kControl, 0x02084B1C},
      {0x10001, 0x5B, kControl, 0x28A2481C, true},
      {0x1000C, 0x10026, kMemory, 0x00200600},
      {0x1000D, 0x1001D, kMemory, 0x00F80600},
      {0x1000E, 0x1000D, kMemory, 0x00E20600},
      {0x1000E, 0x1004B, kMemory, 0x00E60600},
      {0x1000F, 1, kMemory, 0x00E08600},
      {0x10010, 0x10034, kMemory, 0x00E01E00},
      {0x10010, 0x10035, kMemory, 0x00E02600},
      {0x10011, 0x1003D, kMemory, 0x00E00640},
      {0x10011, 0x1003E, kMemory, 0x00E00600},
      {0x10012, 0x10041, kMemory, 0x00E00601},
      {3, 1, kMemory, 0x00E00500, true},
      {0x10013, 0x10025, kDevice, 0x00040641},
      {0x10007, 0x1001B, kDevice, 0x00EC0641},
      {0x10006, 0x10019, kDevice, 0x00E10641},
      {0x10014, 1, kDevice, 0x00E48641},
      {0x10015, 0x1003B, kDevice, 0x00E43E41},
      {0x10016, 0x1003C, kDevice, 0x00E40601},
      {0x10017, 0x10044, kDevice, 0x00E40640},
      {2, 4, kDevice, 0x00E40741, true},
      {0x10018, 1, kLink, 0x80E00700},
      {0x10019, 0x10029, kLink, 0x00800700},
      {0x1001A, 0x1001C, kLink, 0x00F00700},
      {0x1001B, 0x10019, kLink, 0x00E10700},
      {0x1001C, 1, kLink, 0x00E08700},
      {0x1001D, 0x10035, kLink, 0x00E00B00},
      {0x1001E, 0x1003D, kLink, 0x00E00740},
      {0x1001F, 0x10041, kLink, 0x00E00701},
      {0x10003, 2, kLink, 0x00E00600, true},
   });
}

TEST_F(Fields, OfTheOlderChip)
{
   boot({.chip = nSim::kOlderChip});
   // A known start value, so that the last check can tell changed bits from kept ones.
   board->chipRegister(0x444) = 0x0141;
   // The first two rows are one setting seen in two registers: it adds bit 0x4000 to both the
   // memory and the device word.
   check({
      {0x10000, 0x10001, kMemory, 0x00E0C689},
      {0x10000, 0x10001, kDevice, 0x00E4C641},
      {0x10011, 0x1003F, kMemory, 0x00E086C9},
      {0x10012, 0x10040, kMemory, 0x00E08680},
      {0x20002, 0xF0, kMemory, 0x00E086B9, true},
      {3, 4, kMemory, 0x00E0878B, true},
      {0x10017, 0x10045, kDevice, 0x00E4867B},
      {0x20001, 0x06, kDevice, 0x00E48647, true},
      {0x1001E, 0x1003C, kLink, 0x00E08709},
      {0x1001F, 0x10042, kLink, 0x00E087A9},
   });
   // The bits under 0xC0 went from 0x40 to 0x80, and the remaining 0x0101 was left alone.
   EXPECT_EQ(board->chipRegister(0x444), 0x0181u);
}

/// The register is the chip's, not the channel's: each start after a change to the list programs it again.
TEST_F(Programming, SetsTheOlderChipsBurstRegisterAgainWithEachNewBuffer)
{
   constexpr u32 kBurstRegister = 0x444, kBurstBits = 0xC0, kBurstOfTwo = 0x80;
   boot({.chip = nSim::kOlderChip});
   set(kDMAAttrBurstMode, kDMABurstOn);
   for (u32 const run : {0, 1, 2}) {
      // Overwrites the register before each start with 0x01C1, as if it had been changed
      // elsewhere. The start must turn that into 0x0181; programming it in the first run only
      // would leave 0x01C1 in the second.
      board->chipRegister(kBurstRegister) = kBurstBits | 0x0101;
      receiveInto(64);
      ASSERT_EQ(control(kDMAStart), 0);
      EXPECT_EQ(board->chipRegister(kBurstRegister), kBurstOfTwo | 0x0101) << "run " << run;
      // Ends the transfer, so that the next run can set a new buffer and start again.
      feed(64);
   }
}

// The field under 0x3800 reads 2 for an outbound transfer and stays at 1 for an inbound one,
// although the same inf value is in force for both.
TEST_F(Programming, RaisesTheOutboundTripPointWhenTheInfFileAsks)
{
   boot({.inf = {{"ZANTFIFONotFullTripPointBugfix", 1}}});
   sendFrom(64);
   control(kDMAProgram);
   EXPECT_EQ(peek(kControl) & 0x3800, 0x1000u);
   receiveInto(64);
   control(kDMAProgram);
   EXPECT_EQ(peek(kControl) & 0x3800, 0x0800u);
}

/// The words are built again only when a setting changes, and the side of a buffer is one. A client may write the
/// direction of the side itself just before.
TEST_F(Programming, ProgramsTheSideOfTheBufferSetLast)
{
   constexpr u32 kInboundBit = 1 << 3;
   struct tStep {
      tDMABlockRefAttr side;
      bool isInbound;
      bool writesDirectionFirst;
   };
   for (std::uint32_t const chip : {nSim::kNewerChipB, nSim::kOlderChip}) {
      boot({.chip = chip});
      // One buffer serves all steps, so between two of them nothing but the side changes.
      tBuffer const& buffer = newBuffer(64);
      // Covers both changes of side, a repeated side, and both changes again with the direction
      // written first. In the last two steps the direction already matches when the buffer is set,
      // so a rebuild that looked only for a change of direction at that point would be missed.
      for (auto const& [side, isInbound, writesDirectionFirst] : {tStep{kDMAAttrBufferDestination, true, false},
                                                                  {kDMAAttrBufferSource, false, false},
                                                                  {kDMAAttrBufferSource, false, false},
                                                                  {kDMAAttrBufferDestination, true, false},
                                                                  {kDMAAttrBufferSource, false, true},
                                                                  {kDMAAttrBufferDestination, true, true}}) {
         if (writesDirectionFirst) {
            ASSERT_EQ(set(kDMAAttrDirection, isInbound ? kDMADeviceToMemory : kDMAMemoryToDevice), 0);
         }
         ASSERT_EQ(set(side, buffer), 0);
         ASSERT_EQ(control(kDMAProgram), 0);
         EXPECT_EQ((peek(kControl) & kInboundBit) != 0, isInbound)
            << "chip " << std::hex << chip << ", side " << side << ", direction written first " << writesDirectionFirst;
      }
   }
}

// The width of a transfer sets the other two when it is a valid width. Zero leaves them as they
// are, which allows a device width of 1 beside a memory width of 4.
TEST_F(Programming, KeepsTheThreeWidthsConsistent)
{
   boot();
   receiveInto(64);
   control(kDMAProgram);
   auto const widths = [&] {
      return std::array{get(kDMAAttrBytesPerTransfer), get(kDMAAttrDeviceWidth), get(kDMAAttrMemoryWidth)};
   };

   EXPECT_EQ(set(kDMAAttrBytesPerTransfer, 4), 0);
   EXPECT_THAT(widths(), testing::ElementsAre(4, 4, 4));
   control(kDMAProgram);
   EXPECT_EQ(peek(kMemory), 0x00E00700u);

   EXPECT_EQ(set(kDMAAttrDeviceWidth, 1), 0);
   EXPECT_EQ(set(kDMAAttrBytesPerTransfer, 0), 0);
   EXPECT_THAT(widths(), testing::ElementsAre(0, 1, 4));

   // A refused width is still stored and can be read back, and it does not touch the other two:
   // the device width stays 1.
   EXPECT_EQ(set(kDMAAttrBytesPerTransfer, 3), kStatusBadSize);
   EXPECT_EQ(set(kDMAAttrMemoryWidth, 0), kStatusBadSize);
   EXPECT_THAT(widths(), testing::ElementsAre(3, 1, 0));
}

// The DAR can either count or hold a device address. Setting an address moves the channel away
// from counting with the DAR, and asking for that method again is refused until a reset removes
// the address.
TEST_F(Programming, ADeviceAddressRulesOutTheDAR)
{
   boot({.inf = {{"DAR", 1}}});
   EXPECT_EQ(get(kDMAAttrInterruptMask), 0x104u);
   EXPECT_EQ(set(kDMAAttrDeviceRequestSource, kDMARequestLine1), kStatusInvalidParameter);
   EXPECT_EQ(set(kDMAAttrHardwareSource, 0x1234), 0);
   EXPECT_EQ(set(kDMAAttrSnapshotMethod, kDMASnapshotDAR), kStatusInvalidParameter);
   // Bit 0x100 of the mask has given way to bit 0x80, while bit 4 is kept.
   EXPECT_EQ(get(kDMAAttrInterruptMask), 0x84u);

   receiveInto(64);
   // The second run shows that the address survives a transfer and that the total starts from zero
   // again: 64 bytes are 32 samples each time.
   for (int run = 0; run < 2; ++run) {
      control(kDMAStart);
      feed(64);
      EXPECT_EQ(peek(kDAR), 0x1234u);
      EXPECT_EQ(total(), 32u);
   }

   control(kDMAReset);
   receiveInto(64);
   EXPECT_EQ(get(kDMAAttrSnapshotMethod), kDMASnapshotDAR);
}

/// The DAR stays at the device's address, so its top bit is no wrap of a count: nothing is raised for it.
TEST_F(Programming, ATransferToADeviceAddressWithTheTopBitEndsLikeAnyOther)
{
   // Both addresses have the top bit set, and the second is also the last word before the wrap.
   for (u32 const address : {0x80001234u, 0xFFFFFFFCu}) {
      for (bool const isInbound : {true, false}) {
         SCOPED_TRACE(testing::Message() << std::hex << address << (isInbound ? " in" : " out"));
         boot({.inf = {{"DAR", 1}}});
         EXPECT_EQ(set(isInbound ? kDMAAttrHardwareSource : kDMAAttrHardwareDestination, address), 0);
         tBuffer const& buffer = isInbound ? receiveInto(256) : sendFrom(256);
         add(tSpecification::forCompletion(recorder));
         for (u32 const run : {0, 1}) {
            ASSERT_EQ(control(kDMAStart), 0);
            feed(256, 64);
            EXPECT_EQ(recorder.take(), tEvents{"complete"}) << "run " << run;
            EXPECT_EQ(peek(kDAR), address);
            if (isInbound) {
               // A second inbound run overwrites the buffer with bytes 256 to 511 of the stream.
               // Outbound, the received bytes pile up over the runs, so the second run is found
               // behind the first.
               EXPECT_TRUE(holdsStream(buffer.bytes(), 256, 256 * run));
            } else {
               EXPECT_TRUE(holdsStream(received().subspan(256 * run), 256));
            }
         }
      }
   }
}

/// The pause interrupt is also the driver's to ask for, with the mask.
TEST_F(Programming, ClearsThePauseBitOnlyWithTheLastPauseObserver)
{
   boot();
   // 0x24 is the mask without the pause bit that the steps return to.
   constexpr u32 kWithPause = 0x24 | nDMAInterrupt::kPause, kWithoutPause = 0x24;
   tRecorder other;
   auto const mine = tSpecification::forPauses(recorder), theirs = tSpecification::forPauses(other);
   struct tStep {
      char const* name;
      std::function<i32()> step;
      u32 mask;
   };
   // The steps build on each other and must stay in this order. The driver sets the bit itself,
   // two observers come and go, and the bit is cleared with the second of them. Removing an
   // observer that is not there succeeds and leaves the mask alone, even when the driver has set
   // the bit and no pause observer is left.
   for (auto const& [name, step, mask] : {
           tStep{"the driver's own", [&] { return set(kDMAAttrInterruptMask, kWithPause); }, kWithPause},
           {"one that was never added", [&] { return remove(mine); }, kWithPause},
           {"add one", [&] { return add(mine); }, kWithPause},
           {"add another", [&] { return add(theirs); }, kWithPause},
           {"remove one", [&] { return remove(theirs); }, kWithPause},
           {"remove it again", [&] { return remove(theirs); }, kWithPause},
           {"remove the last", [&] { return remove(mine); }, kWithoutPause},
           {"the driver's own again", [&] { return set(kDMAAttrInterruptMask, kWithPause); }, kWithPause},
           {"none is left to remove", [&] { return remove(mine); }, kWithPause},
           {"another kind", [&] { return remove(tSpecification::forCompletion(recorder)); }, kWithPause},
        }) {
      EXPECT_EQ(step(), 0) << name;
      EXPECT_EQ(get(kDMAAttrInterruptMask), mask) << name;
   }
}

// After a buffer is lost, the registers and the list of the last programming still describe it. A
// start must notice that and fail without touching the chip.
TEST_F(Programming, NeverRunsABufferThatWasTakenAway)
{
   boot();
   tBuffer const paged{64, kPIMMDefault};
   // Two resets, the second followed by a new setting, and two refused buffers: a paged one and an
   // empty reference. A refused buffer does not leave the former one in place, as the byte count
   // of 0 shows.
   std::function<void()> const ways[]{
      [&] { control(kDMAReset); },
      [&] { control(kDMAReset), set(kDMAAttrTransferMode, kDMALongDescriptors); },
      [&] { EXPECT_EQ(set(kDMAAttrBufferDestination, paged), kStatusInvalidObject); },
      [&] {
         EXPECT_EQ(set(kDMAAttrBufferSource, tDMABlockReference{}), kStatusInvalidObject);
         EXPECT_EQ(get(kDMAAttrBufferBytes), 0u);
      },
   };
   for (auto const& takeAway : ways) {
      set(kDMAAttrTransferMode, kDMALongDescriptors);
      receiveInto(64);
      // Loads the chip with a valid list first; without it there would be nothing old to run by
      // mistake.
      control(kDMAProgram);
      takeAway();
      // Drops the writes made so far, so that the check after the start sees only those of the
      // start.
      takeWrites();

      EXPECT_EQ(control(kDMAStart), kStatusNotPossible);
      EXPECT_EQ(takeWrites(), tAccesses{});
      EXPECT_EQ(get(kDMAAttrState), kDMAInactive);
      // The failed start must not leave the channel looking busy, or adding an observer would not
      // succeed.
      EXPECT_EQ(add(tSpecification::forErrors(recorder)), 0);
   }
}

// Reserving a channel prepares registers of the chip as a whole, so they are given known values
// before the reservation.
TEST_F(Programming, PreparesTheNewerChipByItsRevision)
{
   for (auto const& [chip, arbitration] : {std::pair{nSim::kNewerChipB, 0x01u}, {nSim::kNewerChipC, 0x11u}}) {
      boot({.chip = chip});
      board->chipRegister(0x304) = 0x11;
      board->chipRegister(0x30C) = board->chipRegister(0x28) = 1;
      ASSERT_TRUE(bus->reserveDMAResources(1, 1, nullptr));

      // Of the preset 0x11, one revision loses the bit 0x10 and the other keeps it.
      EXPECT_EQ(board->chipRegister(0x304), arbitration);
      // The preset 1 survives in both registers: one gains 0xFF00 and the other 0x600.
      EXPECT_EQ(board->chipRegister(0x30C), 0xFF01u);
      EXPECT_EQ(board->chipRegister(0x28), 0x601u);
   }
}

// The two chips differ only in the low bits of their id. With 2 there both settings are refused as
// not supported, and with 3 they are accepted.
TEST_F(Programming, SetsReadCommandAndLinkBurstWhereTheChipHasThem)
{
   boot({.chip = nSim::kNewerChipC | 2});
   EXPECT_EQ(set(kDMAAttrReadCommand, kDMAReadCommandLine), kStatusNotSupported);
   EXPECT_EQ(set(kDMAAttrLinkBurst, kDMALinkBurstLong), kStatusNotSupported);

   boot({.chip = nSim::kNewerChipC | 3});
   EXPECT_EQ(set(kDMAAttrReadCommand, kDMAReadCommandLine), 0);
   EXPECT_EQ(set(kDMAAttrLinkBurst, kDMALinkBurstLong), 0);
   control(kDMAReset);
   // The read command outlasts a reset of the channel.
   EXPECT_EQ(get(kDMAAttrReadCommand), kDMAReadCommandLine);
   EXPECT_EQ(board->chipRegister(0x4F0) & 0xFFFF, 0x2080u);

   // Each attribute accepts only its own values. After the refusals the bit 0x2000 of the accepted
   // read command is gone, and 0x2080 has become 0x0080.
   EXPECT_EQ(set(kDMAAttrReadCommand, kDMATrue), kStatusInvalidValue);
   EXPECT_EQ(set(kDMAAttrLinkBurst, tDMAAttrVal{2}), kStatusInvalidValue);
   EXPECT_EQ(board->chipRegister(0x4F0) & 0xFFFF, 0x0080u);
   EXPECT_EQ(board->chipRegister(0x4F4), 8u);
}

// Builds a channel directly, without the bus's reservation, and returns the status of its
// construction. A reset must succeed even on a channel whose construction failed, and the channel
// is destroyed before the function returns.
template <typename tChannel>
i32 constructionStatus(iBus* bus, u32 number, u32 request)
{
   i32 constructed = 0;
   tChannel channel{bus, number, request, 0, 0, &constructed};
   EXPECT_EQ(STATUS_OF(channel.control(kDMAReset, status)), 0);
   return constructed;
}

// What is refused depends on the class as well as the numbers. Channel 5 with request 6 is absent
// for the mini class and present for the family class, which in turn refuses request 8 on the same
// channel.
TEST_F(Programming, RefusesChannelsAndRequestsThatTheChipLacks)
{
   boot();
   EXPECT_EQ(constructionStatus<tMiniZANTChannel>(bus, 3, 1), 0);
   EXPECT_EQ(constructionStatus<tMiniZANTChannel>(bus, 2, 5), kStatusNotPresent);
   EXPECT_EQ(constructionStatus<tMiniZANTChannel>(bus, 5, 6), kStatusNotPresent);
   EXPECT_EQ(constructionStatus<tZANTFamilyChannel>(bus, 5, 6), 0);
   EXPECT_EQ(constructionStatus<tZANTFamilyChannel>(bus, 5, 8), kStatusNotPresent);
   EXPECT_EQ(constructionStatus<tZANTChannel>(bus, 2, 1), kStatusNotPresent);
}

// Puts a second board on bus 1, behind a bridge on bus 0 whose vendor id is the one that the test
// relies on.
class BehindABridge : public tChipTest {
protected:
   void buildMachine() override
   {
      nSim::pciBus().add<nSim::tPciBridge>({0, 5, 0}, 0, 1, nSim::tPciIdentity{.vendor = 0x12D8});
      far = &nSim::pciBus().add<nSim::tDmaBoard>({1, 2, 0});
   }

   // Refers to a board that the simulated bus holds, and is set anew whenever the machine is
   // built.
   nSim::tDmaBoard* far = nullptr;
};

// Without an inf value the bridge alone raises the field under 0x3800 from 1 to 2. An explicit 0
// in the inf file takes precedence and keeps it at 1, so a missing value and a zero mean different
// things.
TEST_F(BehindABridge, OfASlowVendorTheTripPointIsRaisedUnlessTheInfFileForbids)
{
   for (bool const forbids : {false, true}) {
      boot({.inf = forbids ? tInfValues{{"ZANTFIFONotFullTripPointBugfix", 0}} : tInfValues{}});
      iBus* farBus = deviceAt({1, 2, 0})->newBusObject(nullptr);
      channel = farBus->reserveDMAResources(nullptr);
      sendFrom(64);
      control(kDMAProgram);
      // Reads the register on the board behind the bridge, the one whose channel was programmed.
      EXPECT_EQ(far->channel(0).peek(kControl) & 0x3800, forbids ? 0x0800u : 0x1000u);
      busDeleteBusObject(farBus);
   }
}

} // namespace
