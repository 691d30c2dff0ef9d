// The module and its driver, loaded and unloaded again and again on one machine that is never reset.
#include "system/samplerRoad.h"

#include "support/tModuleTest.h"

namespace {

constexpr u32 kLoads = 1000, kSamples = 2000;

class RepeatedLoads : public tDetachedTest {};

TEST_F(RepeatedLoads, LeaveThePlatformsMemoryAsTheyFoundIt)
{
   tSampler::install(machine);
   std::size_t firstInUse = 0;
   for (u32 load = 1; load <= kLoads && !HasFailure(); ++load) {
      SCOPED_TRACE("load " + std::to_string(load));
      ASSERT_TRUE(machine.attach()) << nSim::takeConsole();
      {
         tSampler sampler;
         ASSERT_EQ(sampler.load(), tSampler::kLoaded) << nSim::takeConsole();
         for (u32 board = 0; board < tSampler::kBoardCount; ++board) {
            EXPECT_EQ(sampler.open(board), kStatusSuccess);
            EXPECT_EQ(sampler.acquire(board, kSamples), kStatusSuccess);
            sampler.close(board);
         }

         // Each load takes as much as the first, whatever the earlier ones did.
         std::size_t const inUse = platformMemoryInUse();
         if (load == 1) firstInUse = inUse;
         EXPECT_EQ(inUse, firstInUse);
      }
      machine.detach();
      EXPECT_EQ(platformMemoryInUse(), 0u);
      nSim::takeConsole();
   }

   // Every run was counted in the store, which each load read back.
   ASSERT_TRUE(machine.attach());
   for (u32 board = 0; board < tSampler::kBoardCount; ++board) EXPECT_EQ(storedRunCount(board), kLoads);
}

} // namespace
