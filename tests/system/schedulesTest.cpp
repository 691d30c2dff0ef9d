// The driver's road with everything else that may happen to a machine at once, under shuffled schedules.
//
// `./dev test` runs a bounded set of seeds. With QVZOR_SOAK_SECONDS set, the test goes on with new seeds for that
// long, from QVZOR_FIRST_SEED if that is set; a failure names its seed, and so does the machine when a run crashes.
#include "system/samplerRoad.h"

#include "os/tBackgroundTask.h"
#include "support/soak.h"
#include "support/tModuleTest.h"
#include "support/userData.h"

#include <qvzor/core/tDeviceTree.h>

#include <chrono>

namespace {

using namespace nQVZOR170::nDeviceEvents;
using namespace std::chrono_literals;
using nSim::tBackgroundTask;

constexpr std::uint32_t kBoundedSeeds = 200;
constexpr u32 kSamples = 5000;
constexpr u32 kRounds = 4;
constexpr u32 kStoreKey = 0x5B01, kPowerLevel = 3;

/// Board 0 stays; board 1 is taken out and put back, and deleted at the end. The driver may file a board that comes
/// back in any free place.
constexpr u32 kStayingBoard = 0, kMovingBoard = 1, kPlaces = 4;

tDeviceTree& tree() { return *static_cast<tDeviceTree*>(iDeviceTree::getDeviceTree()); }

/// Hears of every board that comes and goes, and is filed and withdrawn over and over.
class tWatcher final : iObserverDeviceInserted, iObserverDeviceRemoved {
public:
   void watchAndForget(u32 rounds)
   {
      for (u32 round = 0; round < rounds; ++round) {
         tSSVector<tDevObserverSpecification const*> both;
         both.push_back(&_onInsertion);
         both.push_back(&_onRemoval);
         EXPECT_EQ(STATUS_OF(tree().addObservers(both, status)), kStatusSuccess);
         nSim::sleepFor(500us);
         EXPECT_EQ(STATUS_OF(tree().removeObservers(both, status)), kStatusSuccess);
      }
   }

   u32 heard = 0;

private:
   void observeDeviceInserted(iDevice*) override { ++heard; }
   void observeDeviceRemoved(iDevice*) override { ++heard; }

   tDevObserverSpecification _onInsertion{.type = kEventInserted,
                                          .observer = static_cast<iObserverDeviceInserted*>(this)};
   tDevObserverSpecification _onRemoval{.type = kEventRemoved, .observer = static_cast<iObserverDeviceRemoved*>(this)};
};

/// What a client may hear from a board that can vanish under it: success or an error, never a wrong sample.
void expectCleanly(i32 status, char const* what)
{
   EXPECT_LE(status, kStatusSuccess) << what;
   EXPECT_NE(status, kStatusNoMatch) << what;
}

class Schedules : public tDetachedTest {
protected:
   /// One shuffled run: clients of both boards, a removal and insertion, a suspend, observers and store writes.
   void runWith(std::uint32_t seed)
   {
      machine.powerCycle({.seed = seed});
      std::filesystem::remove(machine.pathOf("persist.zor"));
      tSampler::install(machine);
      ASSERT_TRUE(machine.attach()) << nSim::takeConsole();

      u32 runsOfTheStayingBoard = 0, lastStored = 0;
      {
         tSampler sampler;
         ASSERT_EQ(sampler.load(), tSampler::kLoaded);
         iDevice* const staying = deviceAt(nDemo::kBoards[kStayingBoard].address);
         iDevice* moving = deviceAt(nDemo::kBoards[kMovingBoard].address);
         ASSERT_TRUE(staying && moving);
         tWatcher watcher;
         {
            tBackgroundTask stayingClient{[&] { runsOfTheStayingBoard = useStayingBoard(sampler); }};
            tBackgroundTask movingClient{[&] { useMovingBoard(sampler); }};
            tBackgroundTask mover{[&] { moveAndPull(moving); }};
            tBackgroundTask sleeper{[&] { suspendAndRestore(staying); }};
            tBackgroundTask observers{[&] { watcher.watchAndForget(kRounds); }};
            tBackgroundTask storer{[&] { lastStored = store(staying); }};
         }
         for (u32 place = 0; place < kPlaces; ++place) sampler.close(place);
      }
      machine.detach();
      EXPECT_EQ(machine.audit(), "") << nSim::takeConsole();

      // The store holds what the last writes left, and counts every run.
      machine.powerCycle();
      tSampler::install(machine);
      ASSERT_TRUE(machine.attach()) << nSim::takeConsole();
      EXPECT_EQ(storedRunCount(kStayingBoard), runsOfTheStayingBoard);
      iDevice* const staying = deviceAt(nDemo::kBoards[kStayingBoard].address);
      ASSERT_NE(staying, nullptr);
      EXPECT_EQ(textOf(staying->get(kStoreKey, nullptr)), "write " + std::to_string(lastStored));
      machine.detach();
      EXPECT_EQ(machine.audit(), "");
      nSim::takeConsole();
   }

   /// Answers how many runs it made, all of which must succeed.
   static u32 useStayingBoard(tSampler const& sampler)
   {
      u32 runs = 0;
      for (u32 round = 0; round < kRounds; ++round) {
         i32 const opened = sampler.open(kStayingBoard);
         EXPECT_EQ(opened, kStatusSuccess) << "round " << round;
         if (opened == kStatusSuccess) {
            ++runs;
            EXPECT_EQ(sampler.acquire(kStayingBoard, kSamples), kStatusSuccess) << "round " << round;
         }
         sampler.close(kStayingBoard);
      }
      return runs;
   }

   static void useMovingBoard(tSampler const& sampler)
   {
      for (u32 round = 0; round < kRounds; ++round) {
         for (u32 place = kMovingBoard; place < kPlaces; ++place) {
            i32 const opened = sampler.open(place);
            expectCleanly(opened, "opening");
            if (opened == kStatusSuccess) expectCleanly(sampler.acquire(place, kSamples), "acquiring");
            sampler.close(place);
         }
         nSim::sleepFor(1ms);
      }
   }

   /// Takes the board out and puts it back, and at the end pulls it for good.
   static void moveAndPull(iDevice*& device)
   {
      for (u32 round = 0; round + 1 < kRounds; ++round) {
         nSim::sleepFor(2ms);
         EXPECT_EQ(STATUS_OF(tree().removeDeviceObject(device, status)), kStatusSuccess);
         nSim::sleepFor(1ms);
         EXPECT_EQ(STATUS_OF(tree().insertDeviceObject(device, nullptr, status)), kStatusSuccess);
      }
      nSim::sleepFor(2ms);
      EXPECT_EQ(STATUS_OF(tree().removeDeviceObject(device, status)), kStatusSuccess);
      tree().deleteDeviceObject(device);
      nSim::pciBus().remove(nDemo::kBoards[kMovingBoard].address);
   }

   static void suspendAndRestore(iDevice* device)
   {
      for (u32 round = 0; round < kRounds; ++round) {
         nSim::sleepFor(1500us);
         i32 status = kStatusSuccess;
         EXPECT_TRUE(tree().queryDeviceObjectForSuspend(device, kPowerLevel, &status));
         tree().suspendDeviceObject(device, kPowerLevel, &status);
         nSim::sleepFor(500us);
         tree().restoreDeviceObject(device, &status);
         EXPECT_EQ(status, kStatusSuccess);
      }
   }

   /// Answers the number of the last write.
   static u32 store(iDevice* device)
   {
      u32 write = 0;
      for (; write < 3 * kRounds; ++write) {
         nSim::sleepFor(700us);
         EXPECT_EQ(STATUS_OF(device->set(kStoreKey, tUserRecord{"write " + std::to_string(write + 1)}.get(), status)),
                   kStatusSuccess);
      }
      return write;
   }
};

TEST_F(Schedules, EveryShuffleEndsCleanWithAllDataRight)
{
   runSeeds(kBoundedSeeds, "schedules", [&](std::uint32_t seed) { runWith(seed); });
}

} // namespace
