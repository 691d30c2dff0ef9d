// Channels under shuffled schedules and failing allocations.
#include "dma/tChipTest.h"
#include "os/tBackgroundTask.h"

#include <list>

namespace {

using namespace std::chrono_literals;

// boot() calls buildMachine() before the module attaches, so the second board is there to be found
// together with the first.
class Stress : public tChipTest {
protected:
   static constexpr nSim::tPciAddress kOtherAddress{0, 4, 0};

   void buildMachine() override
   {
      other = &nSim::pciBus().add<nSim::tDmaBoard>(kOtherAddress, nSim::tDmaBoardOptions{.chip = nSim::kOlderChip});
   }

   /// Receives three buffers, restarting from the observer, and then runs a ring while reading the total.
   static void drive(nSim::tPciAddress address, u32 number, tDMAAttrVal method)
   {
      constexpr u32 kSize = 4096, kRuns = 3, kEveryN = 512;
      i32 status = 0;
      tBuffer const buffer{kSize};
      tRecorder observer;
      iBus* ownBus = deviceAt(address)->newBusObject(&status);
      iDMAChannel* own = ownBus->reserveDMAResources(number, number, &status);
      ASSERT_EQ(status, 0);

      u32 runs = 0;
      observer.onComplete = [&](iDMAChannel&) {
         // `runs` still counts the runs before this one, so the three calls expect the stream from
         // 0, 4096 and 8192.
         EXPECT_TRUE(holdsStream(buffer.bytes(), kSize, runs * kSize));
         if (++runs < kRuns) own->control(kDMAStart, nullptr);
      };
      own->set(kDMAAttrSnapshotMethod, method, &status);
      own->set(kDMAAttrBufferDestination, buffer, &status);
      own->addObserver(tSpecification::forCompletion(observer), &status);
      own->control(kDMAStart, &status);
      for (int wait = 0; wait < 1000 && runs < kRuns; ++wait) nSim::sleepFor(100us);
      EXPECT_EQ(observer.take(), tEvents(kRuns, "complete"));

      own->removeObserver(tSpecification::forCompletion(observer), &status);
      own->set(kDMAAttrRingMode, kDMATrue, &status);
      own->addObserver(tSpecification::forEveryN(observer, kEveryN), &status);
      own->control(kDMAStart, &status);
      std::uint64_t seen = 0;
      // `seen` counts samples of 2 bytes, so the loop ends at 6144 samples, which is 12288 bytes
      // or three laps, or gives up after 1000 waits.
      for (int wait = 0; wait < 1000 && seen < 3 * kSize / 2; ++wait) {
         nSim::sleepFor(37us);
         std::uint64_t const now = own->get(kDMAAttrTotalSamples, &status);
         // exchange() stores the new total and gives back the one before it, so a total that ever
         // falls fails here.
         EXPECT_GE(now, std::exchange(seen, now));
      }
      own->control(kDMAStop, &status);
      own->removeObserver(tSpecification::forEveryN(observer, kEveryN), &status);

      auto* const model = static_cast<nSim::tDmaBoard*>(nSim::pciBus().find(address));
      // `produced` counts from the power-up on, so the 12288 bytes of the three single runs come
      // off. The stop above keeps the figure from moving while it is compared.
      u32 const moved = u32(model->requestLine(number).produced) - kRuns * kSize;
      u32 const inLap = moved % kSize;
      EXPECT_GE(moved, 3 * kSize);
      EXPECT_EQ(own->get(kDMAAttrTotalSamples, &status), moved / 2);
      EXPECT_EQ(observer.take(), samples(kEveryN, kEveryN, moved / 2));
      // With 13000 bytes moved, inLap is 712: the first 712 bytes come from the fourth lap, from
      // stream position 24576 on, and the rest are left from the lap before, from 21192 on.
      EXPECT_TRUE(holdsStream(buffer.bytes().first(inLap), inLap, kRuns * kSize + moved - inLap));
      EXPECT_TRUE(holdsStream(buffer.bytes().subspan(inLap), kSize - inLap, kRuns * kSize + moved - kSize));

      ownBus->relinquishDMAResources(own, &status);
      busDeleteBusObject(ownBus);
      EXPECT_EQ(status, 0);
   }

   nSim::tDmaBoard* other = nullptr;
};

TEST_F(Stress, TwoChannelsOfEachOfTwoBoardsShareOneLine)
{
   for (std::uint32_t seed = 0; seed <= 40 && !HasFailure(); ++seed) {
      SCOPED_TRACE("seed " + std::to_string(seed));
      // Four seeds in a row go through the four pairs of settings: seed 1 has ELC alone, 2 DAR
      // alone, 3 both, and 4 neither again.
      boot({.inf = {{"ELC", seed % 2}, {"DAR", seed / 2 % 2}}, .seed = seed});
      // boot() has reserved channel 0, which a driver is about to reserve for itself.
      bus->relinquishDMAResources(channel, nullptr);
      board->channel(0).onAccess = nullptr;

      std::list<nSim::tBackgroundTask> drivers;
      for (u32 const number : {0, 1}) {
         // 192 bytes every 100us bring the 12288 bytes of the three runs in about 6.4ms, well
         // inside the 100ms that drive() waits.
         board->requestLine(number).pace = other->requestLine(number).pace = {.bytes = 192, .interval = 100us};
         for (nSim::tPciAddress const address : {kAddress, kOtherAddress})
            drivers.emplace_back([=] { drive(address, number, number == 0 ? kDMASnapshotDAR : kDMASnapshotMAR); });
      }
   }
}

class OutOfMemory : public tModuleTest {
protected:
   void buildMachine() override
   {
      writeDmaBoardInf(machine, {{"ELC", 1}, {"DAR", 1}});
      nSim::pciBus().add<nSim::tDmaBoard>({0, 3, 0});
   }
};

TEST_F(OutOfMemory, IsReportedFromReservationToProgrammingAndLeavesNothing)
{
   underAllocationFailures([&](tAllocationFault& fault) {
      tBuffer const buffer{4096};
      tDMASampleTransferredCallback const callback{.everyN = 16};
      void* handle = nullptr;
      i32 status = 0;
      iBus* bus = deviceAt({0, 3, 0})->newBusObject(&status);
      iDMAChannel* channel = nullptr;

      fault.during([&] {
         channel = bus->reserveDMAResources(0, 0, &status);
         if (!channel) return;
         // The calls share one status, and the check below relies on an error outliving the
         // successful calls after it.
         channel->set(kDMAAttrSnapshotMethod, kDMASnapshotMAR, &status);
         channel->set(kDMAAttrRingMode, kDMATrue, &status);
         channel->set(kDMAAttrBufferDestination, buffer, &status);
         iDMAChannel_addSampleTransferredObserver(channel, &callback, &handle, &status);
         channel->control(kDMAProgram, &status);
      });
      // A shortage during the reservation shows as a device that is not present, and one after it
      // as memory that is full.
      EXPECT_THAT(status, testing::AnyOf(0, channel ? kStatusMemoryFull : kStatusNotPresent));
      EXPECT_TRUE(status == 0 || fault.struck());

      if (channel) iDMAChannel_removeSampleTransferredObserver(channel, &callback, &handle, nullptr);
      busDeleteBusObject(bus);
   });
}

} // namespace
