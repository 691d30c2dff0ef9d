/*
 * Times DMA work on a simulated board. A 4 KiB one-shot transfer is held against a bare interrupt
 * handler that wakes a task, a 16 MiB transfer against a memcpy of that size, and events on a long
 * ring against those on a short one. The rig owns the machine, the stream and the buffer. A
 * benchmark registers one kind of observer, starts the channel, feeds the board in each iteration,
 * and finally has the rig compare the number of callbacks with that of iterations.
 */
#include "os/tBackgroundTask.h"
#include "support/dmaBoards.h"
#include "support/tBuffer.h"
#include "tFigure.h"

#include <vx/pci.h>
#include <vx/semaphores.h>

#include <cstring>

namespace {

constexpr nSim::tPciAddress kAddress{0, 3, 0};
constexpr u32 kSmallSize = 4096, kBulkSize = 16 << 20, kSampleBytes = 2;

/// A reserved channel whose device gives, at once, as many bytes of `stream` as it is fed.
class tChannelRig : iDMATransferCompleteObserver, iDMASampleTransferredObserver {
public:
   explicit tChannelRig(u32 size) : _stream(size, std::byte{0x5A})
   {
      writeDmaBoardInf(_machine);
      _board = &nSim::pciBus().add<nSim::tDmaBoard>(kAddress);
      _board->requestLine(0).pace = nSim::kOnlyWhenFed;
      _board->requestLine(0).source = [this](std::span<std::byte> bytes, std::uint64_t position) {
         // The copy itself does not wrap, so a request has to end by the end of the stream. The
         // feeds fit this: each is the whole stream, or 64 bytes of a ring whose length is a
         // multiple of 64. On the 1024-byte ring, position 1088 reads from offset 64.
         std::memcpy(bytes.data(), &_stream[position % _stream.size()], bytes.size());
      };
      _machine.attach();
      _bus = deviceAt(kAddress)->newBusObject(&status);
      channel = _bus->reserveDMAResources(&status);
      buffer.emplace(size);
   }

   // The body runs before any member is destroyed, so the bus object goes while the machine still
   // exists. The members then go in reverse order, the buffer first and the machine last.
   ~tChannelRig() { busDeleteBusObject(_bus); }

   void countCompletions() { channel->addObserver(tDMAObserverSpecification::forCompletion(*this), &status); }
   void countSamples(u32 everyN) { channel->addObserver(tDMAObserverSpecification::forEveryN(*this, everyN), &status); }

   /// The secondary-interrupt thread is more urgent than the caller, so the observers have run on return.
   void feed(u32 bytes) { _board->feed(0, bytes); }

   void check(benchmark::State& state) const
   {
      if (status != 0 || _calls != state.iterations()) state.SkipWithError("an iteration went without its callback");
   }

private:
   void observeDMATransferComplete(iDMAChannel&) override { ++_calls; }
   void observeDMASampleTransferred(iDMAChannel&, u64) override { ++_calls; }

   tMachine _machine;
   std::vector<std::byte> _stream;
   nSim::tDmaBoard* _board = nullptr;
   iBus* _bus = nullptr;
   benchmark::IterationCount _calls = 0;

public:
   i32 status = 0;
   iDMAChannel* channel = nullptr;
   std::optional<tBuffer> buffer;
};

template <u32 kSize>
void transfer(benchmark::State& state)
{
   tChannelRig rig{kSize};
   rig.countCompletions();
   for (auto _ : state) {
      rig.channel->set(kDMAAttrBufferDestination, *rig.buffer, &rig.status);
      rig.channel->control(kDMAStart, &rig.status);
      rig.feed(kSize);
   }
   rig.check(state);
}

/// Each event is an interrupt of its own, and moves the same number of bytes whatever the length of the ring.
template <u32 kEventsPerLap>
void sampleEvent(benchmark::State& state)
{
   constexpr u32 kEventBytes = 64;
   tChannelRig rig{kEventsPerLap * kEventBytes};
   rig.channel->set(kDMAAttrRingMode, kDMATrue, &rig.status);
   rig.channel->set(kDMAAttrBufferDestination, *rig.buffer, &rig.status);
   // 64 bytes are 32 samples of 2 bytes, so each feed completes exactly one notification, which is
   // what the final check counts on.
   rig.countSamples(kEventBytes / kSampleBytes);
   rig.channel->control(kDMAStart, &rig.status);
   for (auto _ : state) rig.feed(kEventBytes);
   rig.check(state);
}

void bareHandlerWakingATask(benchmark::State& state)
{
   constexpr int kLine = 11, kUrgent = 5;
   tMachine const machine;
   struct tWaker {
      nSim::tPciFunction& function = nSim::pciBus().add(kAddress, {.interruptLine = kLine});
      nVx::tSemaphoreId semaphore = nVx::semBCreate(nVx::kSemQueueByPriority, nVx::kSemEmpty);
   } waker;
   auto const handler = [](std::uintptr_t context) {
      // The loop below only ever raises the pin, so the handler has to lower it for the next
      // iteration to raise it anew.
      reinterpret_cast<tWaker*>(context)->function.interrupt.set(false);
      nVx::semGive(reinterpret_cast<tWaker*>(context)->semaphore);
   };
   nVx::pciIntConnect(kLine, handler, std::uintptr_t(&waker));

   benchmark::IterationCount wakings = 0;
   nSim::tBackgroundTask const task{[&] {
                                       while (nVx::semTake(waker.semaphore, nVx::kTicksForever) == 0) ++wakings;
                                    },
                                    kUrgent};
   for (auto _ : state) waker.function.interrupt.set(true);

   if (wakings != state.iterations()) state.SkipWithError("an interrupt did not wake the task");
   // The task's loop ends only when semTake fails, and deleting the semaphore makes the waiting
   // call do so.
   nVx::semDelete(waker.semaphore);
}

void copyBulk(benchmark::State& state)
{
   std::vector<std::byte> const source(kBulkSize, std::byte{0x5A});
   std::vector<std::byte> destination(kBulkSize);
   for (auto _ : state) {
      std::memcpy(destination.data(), source.data(), kBulkSize);
      benchmark::DoNotOptimize(destination.data());
      benchmark::ClobberMemory();
   }
}

tFigure const sOneShot{"dma.oneshot", 6, transfer<kSmallSize>, bareHandlerWakingATask};
tFigure const sBulk{"dma.bulk", 2, transfer<kBulkSize>, copyBulk};
tFigure const sEvents{"dma.events", 2, sampleEvent<1024>, sampleEvent<16>};

} // namespace
