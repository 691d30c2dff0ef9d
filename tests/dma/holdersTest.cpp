// What one holder of a DMA channel leaves to the next: nothing.
#include "dma/tChipTest.h"
#include "support/tSimulatedDevice.h"

#include <qvzor/core/tMiniZANTChannel.h>
#include <qvzor/core/tZANTChannel.h>

#include <optional>
#include <sstream>

namespace {

using namespace nRegister;

// Picks the settings that holdAndChange adds, and whether data is fed. A simulated channel is
// started and stopped but fed nothing.
enum class tChip { kSimulated, kNewer, kOlder };

// Both ends belong to the range, so {0, 6} stands for seven ids.
struct tIdRange {
   u32 first, last;
};

/// Every attribute that a driver can read, with the status of its read, one to a line. The pointers are left out, as
/// they are the channel's own objects.
std::vector<std::string> everyAttributeOf(iDMAChannel* channel)
{
   // The ids are plain numbers, and a read that the channel refuses still gives a line with its
   // status. The number and order of the lines thus depend only on the ranges below, never on the
   // channel.
   std::vector<std::string> lines;
   auto const note = [&](char const* kind, std::initializer_list<tIdRange> ranges, auto read) {
      for (auto const [first, last] : ranges) {
         for (u32 id = first; id <= last; ++id) {
            i32 status = 0;
            std::ostringstream line;
            // The operands of << are evaluated from left to right, so read has written status
            // before it is printed. The id and the value are in hex, the status in decimal.
            line << kind << ' ' << std::hex << id << " = " << read(id, &status) << std::dec << ", status " << status;
            lines.push_back(line.str());
         }
      }
   };
   note("enumerated", {{0, 6}, {0x10000, 0x10026}},
        [&](u32 id, i32* status) { return u32{channel->get(tDMAAttr{id}, status)}; });
   note("u32", {{0, 8}, {0x10000, 0x10003}, {0x20001, 0x20002}},
        [&](u32 id, i32* status) { return channel->get(tDMAU32Attr{id}, status); });
   note("u64", {{0, 1}}, [&](u32 id, i32* status) { return std::uint64_t{channel->get(tDMAU64Attr{id}, status)}; });
   note("block", {{0, 2}},
        [&](u32 id, i32* status) { return channel->get(tDMABlockRefAttr{id}, status).reference().handle(); });
   return lines;
}

/// The attributes in which one channel differs from another, each as in both.
std::vector<std::string> differencesBetween(iDMAChannel* channel, iDMAChannel* other)
{
   std::vector<std::string> const mine = everyAttributeOf(channel), theirs = everyAttributeOf(other);
   std::vector<std::string> differences;
   // Both lists come from the same ranges, so line i is the same attribute in each and theirs has
   // as many lines as mine.
   for (std::size_t i = 0; i < mine.size(); ++i) {
      if (mine[i] != theirs[i]) differences.push_back(mine[i] + " against " + theirs[i]);
   }
   return differences;
}

class Holders : public tChipTest {
protected:
   void holdAndChange(tChip chip);
};

/// A holder that changes what a driver can, runs a transfer, and leaves more behind that the chip has not yet seen.
void Holders::holdAndChange(tChip chip)
{
   std::vector<std::pair<tDMAAttr, tDMAAttrVal>> settings{
      {kDMAAttrSnapshotMethod, kDMASnapshotMAR},
      {kDMAAttrRingMode, kDMATrue},
      {kDMAAttrTransferMode, kDMALongDescriptors},
      {kDMAAttrStopAbortTimer, kDMATrue},
      {kDMAAttrSpare, kDMATrue},
      {kDMAAttrMemoryRequestDelay, kDMADelayLong},
      {kDMAAttrLinkRequestSource, kDMARequestPaced},
      {kDMAAttrMemoryPort, kDMAPortDevice},
      {kDMAAttrLinkCycle, kDMACycleRegister},
      {kDMAAttrLinkStep, kDMAStepDown1},
   };
   std::vector<std::pair<tDMAU32Attr, u32>> numbers{
      {kDMAAttrHardwareSource, 0x1234}, {kDMAAttrBytesPerSample, 4}, {kDMAAttrBytesPerTransfer, 4},
      {kDMAAttrInterruptMask, 0x0F},    {kDMAAttrLinkWidth, 2},
   };
   if (chip == tChip::kNewer) {
      settings.insert(settings.end(),
                      {{kDMAAttrReadCommand, kDMAReadCommandLine}, {kDMAAttrLinkBurst, kDMALinkBurstLong}});
   }
   if (chip == tChip::kOlder) {
      settings.insert(settings.end(), {{kDMAAttrBurstMode, kDMABurstOn}, {kDMAAttrSplitToGranule, kDMAEnabled}});
      numbers.push_back({kDMAAttrMemoryCycleBits, 6});
   }
   // Each change must be accepted. One that was refused would leave nothing behind, and the
   // comparison after the next reservation would pass without having tested it.
   for (auto const& [id, value] : settings) EXPECT_EQ(STATUS_OF(channel->set(id, value, status)), 0) << std::hex << id;
   for (auto const& [id, value] : numbers) EXPECT_EQ(STATUS_OF(channel->set(id, value, status)), 0) << std::hex << id;
   channel->get(kDMAAttrSecondaryISRLock, nullptr);

   channel->set(kDMAAttrBufferDestination, newBuffer(4096), nullptr);
   channel->set(kDMAAttrPauseAtSample, u64{900}, nullptr);
   tRecorder observer;
   channel->addObserver(tSpecification::forEveryN(observer, 128), nullptr);
   channel->addObserver(tSpecification::forPauses(observer), nullptr);
   EXPECT_EQ(STATUS_OF(channel->control(kDMAStart, status)), 0);
   if (chip != tChip::kSimulated) {
      feed(2000, 500);
      // At the 4 bytes per sample set above, 2000 bytes are 500 samples: three full steps of 128,
      // with the fourth due at 512. The pause at 900 is not reached, so it is still pending when
      // the channel is stopped.
      EXPECT_EQ(observer.take(), (tEvents{"128", "256", "384"}));
   }
   channel->control(kDMAStop, nullptr);

   // A chip that ran with these would reach outside the buffer.
   channel->set(kDMAAttrPhysicalAddressOffset, 0x100, nullptr);
   channel->set(kDMAAttrAppendedBuffer, newBuffer(64), nullptr);
   channel->set(kDMAAttrLinkAddress, 0x5000, nullptr);
}

TEST_F(Holders, AChannelReservedAgainIsANewOneToItsNextHolder)
{
   constexpr u32 kSize = 4096;
   for (tChip const chip : {tChip::kNewer, tChip::kOlder}) {
      bool const isOlder = chip == tChip::kOlder;
      SCOPED_TRACE(isOlder ? "older chip" : "newer chip");
      boot({.chip = isOlder ? nSim::kOlderChip : nSim::kNewerChipC | 3, .inf = {{"ELC", 1}, {"DAR", 1}}});
      // Reads the registers anew at each call, once for the first holder and once for the second.
      auto const words = [&] { return std::vector<u32>{peek(kControl), peek(kMemory), peek(kDevice), peek(kLink)}; };

      tBuffer const& first = receiveInto(kSize);
      ASSERT_EQ(control(kDMAProgram), 0);
      // Taken before holdAndChange, these are the words that an untouched channel programs, and
      // the measure for the second holder.
      std::vector<u32> const newWords = words();
      EXPECT_EQ(programmedChain(), (tChain{{kSize, first.address()}}));

      holdAndChange(chip);
      bus->relinquishDMAResources(channel, nullptr);
      channel = bus->reserveDMAResources(0, 0, nullptr);
      ASSERT_TRUE(channel);

      {
         // A channel made now for the same chip finds it as the last holder left it.
         i32 made = 0;
         // Only one of the two is filled, according to the chip. They are declared outside the
         // expression so that the channel lives as long as the reference to it, and ends with this
         // block, before the second holder's transfer.
         std::optional<tZANTChannel> older;
         std::optional<tMiniZANTChannel> newer;
         u32 const features = nDMAFeature::kELC, darPresent = nDMAFeature::kDAR;
         // The cast gives both branches the common base type, without which the conditional would
         // not compile.
         iDMAChannel& fresh = isOlder ? static_cast<iDMAChannel&>(older.emplace(bus, 0, 0, features, darPresent, &made))
                                      : newer.emplace(bus, 0, 0, features, darPresent, &made);
         ASSERT_EQ(made, 0);
         // Compared with an empty list rather than by size, so that a failure prints each
         // attribute that was left changed.
         EXPECT_EQ(differencesBetween(channel, &fresh), std::vector<std::string>{});
      }

      tBuffer const& buffer = receiveInto(kSize);
      add(tSpecification::forCompletion(recorder));
      ASSERT_EQ(control(kDMAProgram), 0);
      EXPECT_EQ(words(), newWords);
      EXPECT_EQ(peek(kDAR), 0u);
      EXPECT_EQ(programmedChain(), (tChain{{kSize, buffer.address()}}));

      // The line has already produced data for the last holder, so the new buffer is checked from
      // this point of the stream and not from its start.
      std::uint64_t const produced = board->requestLine(0).produced;
      ASSERT_EQ(control(kDMAStart), 0);
      feed(kSize, 512);
      // A pause left over at sample 900 would hold this transfer before its end, and no completion
      // would come.
      EXPECT_EQ(recorder.take(), tEvents{"complete"});
      // 4096 bytes are 2048 samples at two bytes each. The last holder's four bytes per sample
      // would give 1024.
      EXPECT_EQ(total(), kSize / 2);
      EXPECT_TRUE(holdsStream(buffer.bytes(), kSize, produced));
   }
}

TEST_F(Holders, ASimulatedChannelReservedAgainIsANewOneToItsNextHolder)
{
   boot();
   iBus* simulated =
      tSimulatedDevice{.memory = {0x1000}, .interrupts = {5}, .dmaChannels = {0}}.insert()->newBusObject(nullptr);
   // holdAndChange works on the fixture's channel, so the simulated one has to take its place
   // first.
   channel = simulated->reserveDMAResources(nullptr);
   ASSERT_TRUE(channel);
   holdAndChange(tChip::kSimulated);
   simulated->relinquishDMAResources(channel, nullptr);
   channel = simulated->reserveDMAResources(nullptr);
   ASSERT_TRUE(channel);

   {
      // The block ends the fresh channel before the bus it was made on is deleted.
      i32 made = 0;
      tZANTFamilyChannel fresh{simulated, 0, 0, 0, 0, &made};
      ASSERT_EQ(made, 0);
      EXPECT_EQ(differencesBetween(channel, &fresh), std::vector<std::string>{});
   }
   busDeleteBusObject(simulated);
}

} // namespace
