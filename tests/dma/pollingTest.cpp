// Transfers that end without their completion interrupt, and transfers that are flushed while they stand paused.
#include "dma/tChipTest.h"
#include "support/simulatedTime.h"
#include "support/tSimulatedDevice.h"

#include <optional>
#include <tuple>

namespace {

using namespace std::chrono_literals;
using Polling = tChipTest;
using FlushedPause = tChipTest;

/// A client that polls, or a board without the line, sees the end of the transfer itself and stops the channel.
TEST_F(Polling, AStoppedChannelTakesObserversAtOnce)
{
   struct tCase {
      char const* name;
      std::optional<u32> mask;
      bool hasInterruptLine = true;
   };
   for (auto const& [name, mask, hasInterruptLine] :
        {tCase{"mask 0", 0}, {"link events only", nDMAInterrupt::kLink}, {"no interrupt line", std::nullopt, false}}) {
      SCOPED_TRACE(name);
      boot({.hasInterruptLine = hasInterruptLine});
      if (mask) {
         ASSERT_EQ(set(kDMAAttrInterruptMask, *mask), 0);
      }
      tBuffer const& buffer = receiveInto(256);
      auto const observersChangeAtOnce = [&] {
         i32 added = 1, removed = 1;
         nSim::tDuration const taken = timeTakenBy([&] {
            added = add(tSpecification::forErrors(recorder));
            removed = remove(tSpecification::forErrors(recorder));
         });
         return std::tuple{added, removed, taken < 1ms};
      };

      for (u32 const position : {0, 256}) {
         ASSERT_EQ(control(kDMAStart), 0);
         feed(256, 64);
         EXPECT_TRUE(holdsStream(buffer.bytes(), 256, position));
         EXPECT_EQ(total(), 128u);
         EXPECT_EQ(control(kDMAStop), 0);
         EXPECT_EQ(observersChangeAtOnce(), std::tuple(0, 0, true));
      }

      // Stopped before its end, too.
      ASSERT_EQ(control(kDMAStart), 0);
      feed(100);
      EXPECT_EQ(control(kDMAStop), 0);
      EXPECT_EQ(observersChangeAtOnce(), std::tuple(0, 0, true));
   }
}

/// The channel of a simulated device has no registers, so no interrupt can end its transfer, whatever lines it has.
TEST_F(Polling, ASimulatedChannelTakesObserversAtOnceAfterAStop)
{
   boot();
   for (std::vector<u32> const& lines : {std::vector<u32>{}, {5}}) {
      SCOPED_TRACE(testing::Message() << lines.size() << " interrupt lines");
      iBus* simulated =
         tSimulatedDevice{.memory = {0x1000}, .interrupts = lines, .dmaChannels = {0}}.insert()->newBusObject(nullptr);
      channel = simulated->reserveDMAResources(nullptr);
      ASSERT_TRUE(channel);
      receiveInto(64);
      ASSERT_EQ(add(tSpecification::forCompletion(recorder)), 0);
      ASSERT_EQ(control(kDMAStart), 0);
      EXPECT_EQ(control(kDMAStop), 0);

      i32 added = 1;
      EXPECT_LT(timeTakenBy([&] { added = add(tSpecification::forErrors(recorder)); }), 1ms);
      EXPECT_EQ(added, 0);
      busDeleteBusObject(simulated);
   }
}

/// The flush takes the bursts and the trip point from the chip, which gets them back with the resume.
TEST_F(FlushedPause, GoesOnWithEveryByteWhenStarted)
{
   constexpr u32 kSize = 4096;
   constexpr u32 kSettingBits = 0xFFFF;
   struct tCase {
      std::uint32_t chip;
      bool isInbound;
   };
   for (auto const& [chip, isInbound] :
        {tCase{nSim::kNewerChipB, true}, {nSim::kNewerChipB, false}, {nSim::kOlderChip, true}}) {
      SCOPED_TRACE(testing::Message() << std::hex << chip << (isInbound ? " in" : " out"));
      boot({.chip = chip});
      set(kDMAAttrBytesPerTransfer, 4);
      set(kDMAAttrFIFONotEmptyTripPoint, kDMATripPoint2);
      if (chip == nSim::kOlderChip) set(kDMAAttrBurstMode, kDMABurstOn);
      tBuffer const& buffer = isInbound ? receiveInto(kSize) : sendFrom(kSize);
      set(kDMAAttrPauseAtSample, 300);
      add(tSpecification::forPauses(recorder));
      add(tSpecification::forCompletion(recorder));

      ASSERT_EQ(control(kDMAStart), 0);
      u32 const memorySettings = peek(nRegister::kMemory), controlSettings = peek(nRegister::kControl) & kSettingBits;
      feed(kSize, 37);
      ASSERT_EQ(recorder.take(), tEvents{"pause 300"});

      EXPECT_EQ(control(kDMAFlush), 0);
      EXPECT_EQ(get(kDMAAttrState), kDMAPaused);
      EXPECT_EQ(control(kDMAStart), 0);
      EXPECT_EQ(peek(nRegister::kMemory), memorySettings);
      EXPECT_EQ(peek(nRegister::kControl) & kSettingBits, controlSettings);
      nSim::settle();
      EXPECT_EQ(recorder.take(), tEvents{"complete"});
      EXPECT_EQ(get(kDMAAttrState), kDMAInactive);
      EXPECT_TRUE(holdsStream(isInbound ? buffer.bytes() : received(), kSize));
   }
}

} // namespace
