#include "support/tMachine.h"
#include "tFigure.h"

#include <qvzor/msgQ.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <mqueue.h>
#include <unistd.h>

namespace {

constexpr u32 kSmall = 64;
constexpr u32 kBulk = 4096;

/// Every queue has room for this many messages.
constexpr u32 kDepth = 4;

template <u32 kSize>
void passThroughModuleQueue(benchmark::State& state)
{
   tMachine machine;
   if (!machine.attach()) return state.SkipWithError("the module did not start");

   i32 status = kStatusSuccess;
   iMsgQRead* const reader = tMsgQReadFactory::create({.bufferSize = kDepth * (kSize + 4)}, &status);
   iMsgQWrite* const writer = tMsgQWriteFactory::create({.handle = reader->getBoundaryHandle(&status)}, &status);
   std::vector<char> sent(kSize, 'm'), received(kSize);
   u32 count = 0;
   for (auto _ : state) {
      writer->write(sent.data(), kSize, kWaitForever, kMsgQStoreStatus, &count, &status);
      reader->read(received.data(), kSize, kWaitForever, kMsgQStoreStatus, &count, &status);
   }
   if (status != kStatusSuccess || received != sent) state.SkipWithError("the message did not arrive");
   tMsgQWriteFactory::destroy(writer);
   tMsgQReadFactory::destroy(reader);
}

void passThroughPosixQueue(benchmark::State& state)
{
   std::string const name = "/qvzorbench" + std::to_string(getpid());
   mq_attr attributes{};
   attributes.mq_maxmsg = kDepth;
   attributes.mq_msgsize = kSmall;
   mqd_t const queue = mq_open(name.c_str(), O_CREAT | O_EXCL | O_RDWR, S_IRUSR | S_IWUSR, &attributes);
   if (queue == mqd_t(-1)) return state.SkipWithError("no POSIX message queue");
   mq_unlink(name.c_str());

   std::vector<char> sent(kSmall, 'm'), received(kSmall);
   for (auto _ : state) {
      mq_send(queue, sent.data(), kSmall, 0);
      mq_receive(queue, received.data(), kSmall, nullptr);
   }
   if (received != sent) state.SkipWithError("the message did not arrive");
   mq_close(queue);
}

/// Three buffers that start at the same place in their pages. Separate allocations lie a heap header apart, and a
/// copy between addresses a few bytes apart modulo a page stalls the processor many times over, which would measure
/// that stall and not the copy.
struct tBuffers {
   alignas(64) std::array<char, kBulk> sent;
   alignas(64) std::array<char, kBulk> between;
   alignas(64) std::array<char, kBulk> received;
};

void copyTwice(benchmark::State& state)
{
   auto const buffers = std::make_unique<tBuffers>();
   buffers->sent.fill('m');
   std::size_t size = kBulk;
   benchmark::DoNotOptimize(size); // So that these are real calls, as the queue's are.
   for (auto _ : state) {
      std::memcpy(buffers->between.data(), buffers->sent.data(), size);
      benchmark::DoNotOptimize(buffers->between.data());
      std::memcpy(buffers->received.data(), buffers->between.data(), size);
      benchmark::DoNotOptimize(buffers->received.data());
   }
   if (buffers->received != buffers->sent) state.SkipWithError("the copy did not arrive");
}

tFigure const sWriteRead{"msgq.write_read", 0.1, passThroughModuleQueue<kSmall>, passThroughPosixQueue};
tFigure const sBulk{"msgq.bulk", 3, passThroughModuleQueue<kBulk>, copyTwice};

} // namespace
