#include "bus/device/tDeviceTest.h"

#include "os/tBackgroundTask.h"

#include <qvzor/core/tBusResetEvent.h>
#include <qvzor/streamDescriptors.h>

namespace {

using namespace nQVTOLV100;
using namespace nQVTOLV100::nDeviceEvents;
using namespace std::chrono_literals;

using DeviceStreams = tDeviceTest;

TEST_F(DeviceStreams, AreUnavailableBeforeInsertionAndUnsupportedAfter)
{
   tDevice& device = newBoard();
   tBulkStreamParameterUSB const parameter;

   for (auto [created, destroyed] :
        {std::pair{kStatusNotAvailable, kStatusNotAvailable}, {kStatusNotSupported, i32{0}}}) {
      EXPECT_EQ(STATUS_OF(EXPECT_FALSE(device.createAsynchronousStream(parameter, status))), created);
      EXPECT_EQ(STATUS_OF(EXPECT_FALSE(device.createIsochronousStream(parameter, status))), created);
      EXPECT_EQ(STATUS_OF(device.destroyAsynchronousStream(nullptr, status)), destroyed);
      EXPECT_EQ(STATUS_OF(device.destroyIsochronousStream(nullptr, status)), destroyed);
      tree().insertDeviceObject(&device, nullptr, nullptr);
   }

   t1394DeviceDescriptor descriptor;
   EXPECT_EQ(STATUS_OF(device.getTOLVDeviceDescriptor(&descriptor, status)), kStatusNotSupported);
}

class BusReset : public tDeviceTest {
protected:
   struct tListener : iObserverBusReset {
      tListener(char ownName, std::string& sharedLog) : name{ownName}, log{sharedLog} {}

      void observeBusReset(iDevice* device, u32 data, i32* status) override
      {
         log += name + std::to_string(data);
         lastDevice = device;
         *status = answer;
      }

      char name;
      std::string& log;
      iDevice* lastDevice = nullptr;
      i32 answer = 0;
   };

   static i32 add(iDevice& device, iObserverBusReset& observer, u32 key = kEventBusReset)
   {
      return STATUS_OF(device.addObserver(key, &observer, status));
   }

   static i32 remove(iDevice& device, iObserverBusReset& observer, u32 key = kEventBusReset)
   {
      return STATUS_OF(device.removeObserver(key, &observer, status));
   }

   std::string heard;
   tListener p{'P', heard};
   tListener q{'Q', heard};
};

TEST_F(BusReset, ReachesTheObserversInTheOrderOfTheirAdding)
{
   tDevice& device = newDevice();
   for (tListener* listener : {&p, &q, &p}) EXPECT_EQ(add(device, *listener), 0);
   EXPECT_EQ(remove(device, p), 0);

   device.notifyObserversOfBusReset(6, nullptr);
   EXPECT_EQ(STATUS_OF(device.notifyObserversOfBusReset(7, status)), 0);
   EXPECT_EQ(heard, "Q7P7");
   EXPECT_EQ(p.lastDevice, &device);
}

TEST_F(BusReset, ErrorsLeaveInterruptsOnAndAHandlerMayRaiseIt)
{
   tDevice& device = newDevice();
   p.answer = kStatusOverflow;
   add(device, p);

   EXPECT_EQ(remove(device, q), kStatusInvalidValue);
   EXPECT_EQ(add(device, q, 129), kStatusInvalidValue);
   EXPECT_EQ(remove(device, p, 129), kStatusInvalidValue);
   add(device, q);
   EXPECT_EQ(STATUS_OF(device.notifyObserversOfBusReset(1, status)), kStatusOverflow);

   // The task never blocks, which would lift a lock that it had kept.
   nSim::interruptAfter(0ns, [&] { STATUS_OF(device.notifyObserversOfBusReset(2, status)); });
   for (int i = 0; i < 100; ++i) device.get(kDevHandle);
   EXPECT_EQ(heard, "P1Q1P2Q2");
}

TEST_F(BusReset, ANullObserverIsRefused)
{
   tDevice& device = newDevice();
   EXPECT_EQ(STATUS_OF(device.addObserver(kEventBusReset, nullptr, status)), kStatusInvalidObject);
   EXPECT_EQ(STATUS_OF(device.notifyObserversOfBusReset(1, status)), 0);
   EXPECT_EQ(STATUS_OF(device.removeObserver(kEventBusReset, nullptr, status)), kStatusInvalidValue);
}

// The observer lock is taken once for the whole reset, and the walk goes on past a member that is withdrawn.
TEST_F(BusReset, AnObserverMayWithdrawItselfOrAnotherWhileItIsTold)
{
   struct tWithdrawing : tListener {
      using tListener::tListener;

      void observeBusReset(iDevice* device, u32 data, i32* status) override
      {
         tListener::observeBusReset(device, data, status);
         if (victim) device->removeObserver(kEventBusReset, std::exchange(victim, nullptr), nullptr);
      }

      tListener* victim = nullptr;
   };

   for (auto [victim, expected] : {std::pair{'W', "W1P1Q1P2Q2"}, {'P', "W1Q1W2Q2"}, {'Q', "W1P1W2P2"}}) {
      tDevice& device = newDevice();
      tWithdrawing w{'W', heard};
      tListener* const everyone[] = {&w, &p, &q};
      for (tListener* listener : everyone) add(device, *listener);

      heard.clear();
      w.victim = *std::ranges::find(everyone, victim, &tListener::name);
      for (u32 data : {1, 2}) EXPECT_EQ(STATUS_OF(device.notifyObserversOfBusReset(data, status)), 0);
      EXPECT_EQ(heard, expected);
      for (tListener* listener : everyone)
         EXPECT_EQ(remove(device, *listener), listener->name == victim ? kStatusInvalidValue : 0);
   }
}

// An observer that withdraws another frees nothing under the lock, where a wait would let other tasks and
// interrupts in.
TEST_F(BusReset, ResetsFromInterruptsAndTasksMeetObserversThatComeAndGo)
{
   struct tWithdrawing : tListener {
      using tListener::tListener;

      void observeBusReset(iDevice* device, u32 data, i32* status) override
      {
         ++resets;
         if (victim) device->removeObserver(kEventBusReset, std::exchange(victim, nullptr), status);
         tListener::observeBusReset(device, data, status);
      }

      int resets = 0;
      tListener* victim = nullptr;
   };

   constexpr int kRounds = 30;
   underSeeds(12, [&] {
      tDevice& device = newDevice();
      tWithdrawing w{'W', heard};
      add(device, w);
      {
         nSim::tBackgroundTask churn{[&] {
            for (int round = 0; round < kRounds; ++round) {
               add(device, p);
               remove(device, p);
            }
         }};
         for (int round = 0; round < kRounds; ++round) {
            nSim::interruptAfter(0ns, [&] { STATUS_OF(device.notifyObserversOfBusReset(1, status)); });
            add(device, q);
            w.victim = &q;
            EXPECT_EQ(STATUS_OF(device.notifyObserversOfBusReset(2, status)), 0);
         }
      }
      EXPECT_EQ(w.resets, 2 * kRounds);
      EXPECT_EQ(remove(device, w), 0);
      EXPECT_EQ(remove(device, p), kStatusInvalidValue);
   });
}

TEST_F(BusReset, ItsMementoIsTheCodeAndTheDataWord)
{
   u32 words[2] = {};
   auto* const buffer = reinterpret_cast<u8*>(words);
   tBusResetMemento memento{nullptr, 7};

   EXPECT_EQ(STATUS_OF(memento.serialize(buffer, 7, status)), kStatusBadSize);
   EXPECT_EQ(STATUS_OF(memento.reconstruct(nullptr, 8, status)), kStatusInvalidObject);
   EXPECT_THAT(words, ElementsAre(0, 0));

   memento.serialize(buffer, 8, nullptr);
   EXPECT_THAT(words, ElementsAre(128, 7));

   tBusResetMemento copy{nullptr, 0};
   copy.reconstruct(buffer, 8, nullptr);
   EXPECT_EQ(copy.getData(), 7u);
}

} // namespace
