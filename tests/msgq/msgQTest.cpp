#include "msgq/tMsgQWriteFactoryInternal.h"
#include "os/tBackgroundTask.h"
#include "support/simulatedTime.h"
#include "support/statusOf.h"
#include "support/tModuleTest.h"

#include <qvzor/msgQ.h>

#include <list>

using namespace std::chrono_literals;
using nSim::tBackgroundTask;

namespace {

using MsgQ = tModuleTest;

/// Status, bits and count.
using tOutcome = std::tuple<i32, u32, u32>;

/// Used and free bytes, then used and free per cent.
using tSpace = std::array<u32, 4>;

std::string pattern(u32 size, u32 first = 0)
{
   std::string text(size, '\0');
   for (char& byte : text) byte = char(first++);
   return text;
}

/// A reader with one writer, and more on demand.
class tQueue {
public:
   explicit tQueue(u32 size) : reader{tMsgQReadFactory_create(size, 0x7A6, 0, 0, 0, nullptr)} { addWriter(); }

   ~tQueue()
   {
      for (auto* each : _writers) tMsgQWriteFactory_destroy(each, nullptr);
      tMsgQReadFactory_destroy(reader, nullptr);
   }

   iMsgQWrite* addWriter()
   {
      auto const handle = iMsgQRead_getBoundaryHandle(reader, nullptr);
      return _writers.emplace_back(tMsgQWriteFactory_create(&handle, kMsgQWriterKernelMode, 0, nullptr));
   }

   iMsgQWrite* writer() { return _writers.front(); }

   tOutcome write(std::string const& message, u32 timeoutMs = kNoWait,
                  tMsgQStatusSetting setting = kMsgQDoNotStoreStatus)
   {
      i32 status = 0;
      u32 count = 99;
      u32 const bits =
         iMsgQWrite_write(writer(), message.data(), u32(message.size()), timeoutMs, setting, &count, &status);
      return {status, bits, count};
   }

   /// The message goes to `received`.
   tOutcome read(u32 room, u32 timeoutMs = kNoWait, tMsgQStatusSetting setting = kMsgQDoNotStoreStatus)
   {
      i32 status = 0;
      u32 count = 99;
      std::vector<char> buffer(room);
      u32 const bits = iMsgQRead_read(reader, buffer.data(), room, timeoutMs, setting, &count, &status);
      received = {buffer.begin(), buffer.begin() + (status == 0 ? count : 0)};
      return {status, bits, count};
   }

   tSpace space()
   {
      tSpace read{};
      tSpace written{};
      iMsgQRead_getSpaceInfo(reader, &read[0], &read[1], &read[2], &read[3]);
      iMsgQWrite_getSpaceInfo(writer(), &written[0], &written[1], &written[2], &written[3]);
      EXPECT_EQ(read, written);
      return read;
   }

   iMsgQRead* const reader;
   std::string received;

private:
   std::list<iMsgQWrite*> _writers;
};

TEST_F(MsgQ, FillsDrainsWrapsAndEnds)
{
   tQueue queue{100};
   auto const words = std::bit_cast<std::array<u32, 10>>(queue.reader->getBoundaryHandle());
   EXPECT_EQ(std::tie(words[0], words[1], words[3], words[6], words[8]), std::tuple(0x7A6u, 0u, 124u, 0xEu, 0xEu));

   EXPECT_EQ(queue.write(pattern(97)), tOutcome(kStatusMsgQFull, 0x2, 0));
   EXPECT_EQ(queue.write(pattern(96)), tOutcome(0, 0, 96));
   EXPECT_EQ(queue.space(), (tSpace{100, 0, 100, 0}));
   EXPECT_EQ(queue.write(""), tOutcome(kStatusMsgQFull, 0x2, 0));
   EXPECT_EQ(queue.read(95), tOutcome(kStatusBufferTooSmall, 0x8, 96));
   EXPECT_EQ(queue.read(96), tOutcome(0, 0, 96));
   EXPECT_EQ(queue.received, pattern(96));

   EXPECT_EQ(queue.write(pattern(10)), tOutcome(0, 0, 10));
   EXPECT_EQ(queue.space(), (tSpace{16, 84, 16, 84}));
   iMsgQWrite_setEof(queue.writer());
   EXPECT_EQ(queue.write("late"), tOutcome(kStatusMsgQFull, 0x1, 0));
   EXPECT_EQ(queue.read(10), tOutcome(0, 0, 10));
   EXPECT_EQ(queue.received, pattern(10));
   EXPECT_EQ(queue.read(10, kWaitForever), tOutcome(0, 0x1, 0));
}

TEST_F(MsgQ, EverySizeSurvivesEveryPlaceInTheRing)
{
   for (u32 size = 0; size <= 28; ++size) {
      tQueue queue{29};
      for (u32 round = 0; round < 2 * 9; ++round) {
         // An empty message takes one word, and moves the next to another place.
         std::string const message = round % 4 == 3 ? "" : pattern(size, round);
         ASSERT_EQ(queue.write(message), tOutcome(0, 0, message.size()));
         EXPECT_EQ(queue.space()[0], (message.size() + 3) / 4 * 4 + 4);
         ASSERT_EQ(queue.read(size), tOutcome(0, 0, message.size()));
         EXPECT_EQ(queue.received, message);
      }
   }
}

TEST_F(MsgQ, StoredBitsStickOnBothSides)
{
   tQueue queue{8};
   EXPECT_EQ(queue.read(4), tOutcome(kStatusMsgQEmpty, 0x4, 0));
   EXPECT_EQ(queue.write("a"), tOutcome(0, 0, 1));
   EXPECT_EQ(queue.write("b", kNoWait, kMsgQStoreStatus), tOutcome(kStatusMsgQFull, 0x2, 0));
   EXPECT_EQ(queue.read(4), tOutcome(0, 0x2, 1));
   EXPECT_EQ(queue.read(4, kNoWait, kMsgQStoreStatus), tOutcome(kStatusMsgQEmpty, 0x6, 0));
   EXPECT_EQ(queue.write("c"), tOutcome(0, 0x6, 1));

   i32 failed = -1;
   char byte = 0;
   EXPECT_EQ(queue.reader->read(&byte, 1, kNoWait, kMsgQStoreStatus, nullptr, &failed), 0x6u);
   EXPECT_EQ(queue.space()[0], 8u);
}

TEST_F(MsgQ, AMessageThatCanNeverFitDoesNotHang)
{
   tQueue queue{16};
   EXPECT_EQ(queue.write(pattern(13), kWaitForever), tOutcome(kStatusMsgQFull, 0x2, 0));
   EXPECT_EQ(queue.write(pattern(13), 10), tOutcome(kStatusTimeout, 0, 0));
   EXPECT_EQ(queue.read(4, 10), tOutcome(kStatusTimeout, 0, 0));
   for (u32 size : {0xFFFFFFFCu, 0xFFFFFFFFu}) {
      EXPECT_EQ(STATUS_OF(queue.writer()->write("", size, kNoWait, kMsgQStoreStatus, nullptr, status)),
                kStatusMsgQFull);
   }
}

TEST_F(MsgQ, AWriterThatGivesUpLeavesTheRoomToTheNext)
{
   tQueue queue{16};
   queue.write(pattern(12));
   tBackgroundTask tooLarge{[&] { EXPECT_EQ(queue.write(pattern(13), 10), tOutcome(kStatusTimeout, 0, 0)); }, 50};
   tBackgroundTask small{[&] { EXPECT_EQ(queue.write("a", kWaitForever), tOutcome(0, 0, 1)); }, 60};
   queue.read(12);
}

TEST_F(MsgQ, EveryWaiterLearnsOfTheEnd)
{
   underSeeds(20, [] {
      tQueue full{8};
      tQueue empty{8};
      full.write("last");
      u32 bytesRead = 0;
      std::list<tBackgroundTask> tasks;
      for (int i = 0; i < 3; ++i) {
         tasks.emplace_back([&] { EXPECT_EQ(full.write("more", kWaitForever), tOutcome(kStatusMsgQFull, 0x1, 0)); });
         tasks.emplace_back([&] {
            u32 const count = std::get<2>(empty.read(4, kWaitForever));
            bytesRead += count;
         });
      }
      nVx::taskDelay(0);

      inInterrupt([&] { full.writer()->setEof(); });
      EXPECT_EQ(full.read(4), tOutcome(0, 0, 4));
      empty.write("last");
      empty.writer()->setEof();
      tasks.clear();
      EXPECT_EQ(full.read(4), tOutcome(0, 0x1, 0));
      EXPECT_EQ(bytesRead, 4u);
   });
}

TEST_F(MsgQ, TwoReadersAboutToWaitGetTheLastMessageAndTheEnd)
{
   // A seed may stop each reader after it has let go of the queue, before it waits, while the writer finishes.
   underSeeds(40, [] {
      for (int round = 0; round < 60; ++round) {
         int const yields = round % 3;
         tQueue queue{8};
         std::vector<tOutcome> outcomes;
         {
            std::list<tBackgroundTask> readers;
            for (int reader = 0; reader < 2; ++reader)
               readers.emplace_back([&] { outcomes.push_back(queue.read(4, 1000)); });
            for (int yield = 0; yield < yields; ++yield) nVx::taskDelay(0);
            queue.write("last");
            queue.writer()->setEof();
         }
         ASSERT_THAT(outcomes, testing::UnorderedElementsAre(tOutcome(0, 0, 4), tOutcome(0, kMsgQEndOfData, 0)))
            << round << " rounds";
      }
   });
}

TEST_F(MsgQ, TheEndNeverOvertakesTheLastMessage)
{
   // The gap is a few instructions wide, so a handler strikes a polling reader many times over.
   underSeeds(20, [] {
      for (int round = 0; round < 150; ++round) {
         tQueue queue{8};
         nSim::interruptAfter(round * 100ns, [&] {
            queue.write("last");
            queue.writer()->setEof();
         });
         u32 polls = 0;
         while (queue.read(4, ++polls < 20 ? kNoWait : kWaitForever) == tOutcome(kStatusMsgQEmpty, 0x4, 0)) continue;
         ASSERT_EQ(queue.received, "last");
      }
   });
}

TEST_F(MsgQ, SpaceIsRightForTheSmallestAndALargeQueue)
{
   EXPECT_EQ(tQueue{0}.space(), (tSpace{0, 0, 0, 0}));
   EXPECT_EQ(tQueue{64 << 20}.space(), (tSpace{0, 64 << 20, 0, 100}));
}

TEST_F(MsgQ, BadParametersAreRefused)
{
   EXPECT_EQ(STATUS_OF(tMsgQReadFactory_create(16, 0, 0, 1, 0, status)), kStatusNotSupported);
   EXPECT_EQ(STATUS_OF(tMsgQReadFactory_create(16, 0, 0, 0, 1, status)), kStatusNotSupported);
   EXPECT_EQ(STATUS_OF(tMsgQReadFactory::create({.bufferSize = 0xFFFFFFE5}, status)), kStatusBadSize);
   EXPECT_EQ(STATUS_OF(tMsgQWriteFactory::create({}, status)), kStatusInvalidObject);

   tQueue queue{16};
   auto const handle = queue.reader->getBoundaryHandle();
   for (u32 kind = 0; kind <= 8; ++kind) {
      i32 status = 0;
      tMsgQWriteFactory::destroy(tMsgQWriteFactory_create(&handle, tMsgQWriterKind(kind), 0, &status));
      EXPECT_EQ(status, kind == 1 || kind == 2 || kind == 7 ? 0 : kStatusNotSupported);
   }
}

TEST_F(MsgQ, WorksOrFailsCleanlyWhenMemoryRunsOut)
{
   underAllocationFailures([](tAllocationFault& fault) {
      i32 status = 0;
      fault.during([&] {
         iMsgQRead* const reader = tMsgQReadFactory_create(1 << 20, 0, 0, 0, 0, &status);
         auto const handle = iMsgQRead_getBoundaryHandle(reader, &status);
         iMsgQWrite* const writer = tMsgQWriteFactory_create(&handle, kMsgQWriterAnyContext, 0, &status);
         char byte = 0;
         iMsgQWrite_write(writer, "m", 1, kNoWait, kMsgQStoreStatus, nullptr, &status);
         iMsgQRead_read(reader, &byte, 1, kNoWait, kMsgQStoreStatus, nullptr, &status);
         EXPECT_EQ(byte, status == 0 ? 'm' : 0);
         tMsgQWriteFactory_destroy(writer, &status);
         tMsgQReadFactory_destroy(reader, &status);
      });
      EXPECT_TRUE(status == 0 || fault.struck());
   });
}

TEST_F(MsgQ, AWriterCanBeDestroyedAfterTheServiceHasStopped)
{
   {
      tQueue queue{16};
      EXPECT_EQ(tMsgQWriteFactoryInternal::cleanup(nullptr), 0);
      EXPECT_EQ(queue.addWriter(), nullptr);
   }
   EXPECT_EQ(tMsgQWriteFactoryInternal::init(nullptr), 0);
}

TEST_F(MsgQ, EachAcceptedMessageArrivesOnceAndInOrderUnderLoad)
{
   underSeeds(25, [] {
      constexpr u32 kMessages = 40;
      constexpr u32 kHandler = 3;
      tQueue queue{256};
      std::array<std::vector<std::string>, kHandler + 1> sent, received;

      auto const send = [&](iMsgQWrite* writer, u32 sender, u32 number, u32 timeoutMs) {
         std::string const message = char(sender) + pattern(1 + (number * 7 + sender) % 90, number);
         i32 const result = STATUS_OF(
            writer->write(message.data(), u32(message.size()), timeoutMs, kMsgQDoNotStoreStatus, nullptr, status));
         if (result == 0) sent[sender].push_back(message);
      };

      tBackgroundTask reader{[&] {
         for (u32 n = 0; queue.read(128, kWaitForever) != tOutcome(0, kMsgQEndOfData, 0); ++n) {
            received.at(u8(queue.received.at(0))).push_back(queue.received);
            if (n % 8 == 0) nVx::taskDelay(1);
         }
      }};
      for (u32 n = 0; n < kMessages; ++n) {
         nSim::interruptAfter(n * 250us, [&, n] { send(queue.writer(), kHandler, n, kNoWait); });
      }

      std::list<tBackgroundTask> writers;
      for (u32 sender = 0; sender < kHandler; ++sender) {
         if (sender == 2) nSim::sleepFor(3ms);
         writers.emplace_back([&, sender, writer = queue.addWriter()] {
            for (u32 n = 0; n < kMessages; ++n) send(writer, sender, n, kWaitForever);
            EXPECT_EQ(sent[sender].size(), kMessages);
         });
      }
      writers.clear();
      nSim::sleepFor(20ms);
      queue.writer()->setEof();
      reader.join();

      EXPECT_FALSE(sent[kHandler].empty());
      EXPECT_EQ(received, sent);
   });
}

} // namespace
