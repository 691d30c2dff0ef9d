/*
 * Builds a simulated machine with a DMA board, attaches the module to it and hands the test a
 * reserved channel 0. boot() has to come first, as it makes the board, the bus object and the
 * channel that the helpers use, and each call drops those of the one before. The helpers then set
 * buffers, feed the device a chosen number of bytes and compare what arrived with the device's
 * known stream. Register accesses and observer events gather in two members, which boot() empties
 * last.
 */
#pragma once

#include "dma/descriptors.h"
#include "dma/tRecorder.h"
#include "support/dmaBoards.h"
#include "support/statusOf.h"
#include "support/tBuffer.h"
#include "support/tModuleTest.h"

#include <gmock/gmock.h>

#include <deque>

namespace nSim {
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// tAccess. The stream is the caller's, hence the return to decimal.
inline void PrintTo(tAccess const& access, std::ostream* out)
{
   *out << std::hex << 8 * access.size << (access.isWrite ? " w " : " r ") << access.offset << '=' << access.value
        << std::dec;
}
} // namespace nSim

using tAccesses = std::vector<nSim::tAccess>;

namespace nRegister {
inline constexpr u32 kOperation = 0x00, kCommand = 0x02, kControl = 0x04, kMemory = 0x0C, kDevice = 0x14, kDAR = 0x18,
                     kLink = 0x1C, kLinkAddress = 0x20, kPause = 0x30, kFIFOData = 0x80;
} // namespace nRegister

struct tBoardSetup {
   std::uint32_t chip = nSim::kNewerChipB;
   unsigned channels = 4;
   tInfValues inf{};
   std::uint32_t seed = 0;
   bool hasInterruptLine = true;
};

/// Channel 0 of a board whose device moves only the bytes that the test feeds it.
class tChipTest : public tDetachedTest {
protected:
   static constexpr nSim::tPciAddress kAddress{0, 3, 0};

   void TearDown() override
   {
      _release();
      tDetachedTest::TearDown();
   }

   /// Starts afresh, and may be called again.
   void boot(tBoardSetup const& setup = {})
   {
      _release();
      detachAndAudit();
      machine.powerCycle({.seed = setup.seed});
      writeDmaBoardInf(machine, setup.inf);
      nSim::tDmaBoardOptions options{.chip = setup.chip, .channels = setup.channels};
      if (!setup.hasInterruptLine) options.identity.interruptLine = 0;
      board = &nSim::pciBus().add<nSim::tDmaBoard>(kAddress, options);
      board->requestLine(0).pace = nSim::kOnlyWhenFed;
      board->channel(0).onAccess = [this](nSim::tAccess const& access) { accesses.push_back(access); };
      // Runs before attach() so that a derived fixture can add boards for the module to find.
      buildMachine();
      ASSERT_TRUE(machine.attach());

      bus = deviceAt(kAddress)->newBusObject(nullptr);
      channel = bus->reserveDMAResources(0, 0, nullptr);
      ASSERT_TRUE(channel);
      accesses.clear();
      // Also drops onComplete, so a test sets its callback after boot().
      recorder = {};
   }

   /// It lasts until the channel is gone.
   tBuffer& newBuffer(u32 size) { return _buffers.emplace_back(size); }

   tBuffer& receiveInto(u32 size)
   {
      tBuffer& buffer = newBuffer(size);
      EXPECT_EQ(set(kDMAAttrBufferDestination, buffer), 0);
      return buffer;
   }

   tBuffer& sendFrom(u32 size)
   {
      tBuffer& buffer = newBuffer(size);
      // The same stream as the device gives, so holdsStream() can check received() too.
      std::ranges::copy(pattern(size), buffer.bytes().begin());
      EXPECT_EQ(set(kDMAAttrBufferSource, buffer), 0);
      return buffer;
   }

   i32 set(auto id, auto const& value) { return STATUS_OF(channel->set(id, value, status)); }
   auto get(auto id) { return channel->get(id, nullptr); }
   i32 control(tDMAControl code) { return STATUS_OF(channel->control(code, status)); }
   i32 add(tSpecification const& observer) { return STATUS_OF(channel->addObserver(observer, status)); }
   i32 remove(tSpecification const& observer) { return STATUS_OF(channel->removeObserver(observer, status)); }
   std::uint64_t total() { return get(kDMAAttrTotalSamples); }

   /// Lets the module deal with each step before the next.
   void feed(u32 bytes, u32 step = 0xFFFFFFFF)
   {
      // feed(5096, 1000) makes five steps of 1000 and one of 96. With 0 bytes it does nothing and
      // does not settle either.
      for (; bytes > 0; bytes -= std::min(bytes, step)) {
         board->feed(0, std::min(bytes, step));
         nSim::settle();
      }
   }

   u32 peek(u32 reg) { return board->channel(0).peek(reg); }
   tChain programmedChain() { return readChain(peek(nRegister::kLinkAddress), (peek(nRegister::kControl) & 7) == 5); }

   tAccesses takeWrites()
   {
      std::erase_if(accesses, [](nSim::tAccess const& access) { return !access.isWrite; });
      return std::exchange(accesses, {});
   }

   /// What the device gives, from a position of its stream on.
   static std::vector<u8> pattern(u32 size, std::uint64_t position = 0)
   {
      std::vector<u8> bytes(size);
      for (u8& byte : bytes) byte = u8(nSim::patternAt(position++));
      return bytes;
   }

   /// Whether `bytes` begin with `count` of the stream and are untouched after them.
   static testing::AssertionResult holdsStream(std::span<u8 const> bytes, u32 count, std::uint64_t position = 0)
   {
      // With a count of 9 in 16 bytes, bytes 0 to 8 must match the stream and 9 to 15 the
      // untouched value; a count of 0 asks for a buffer that nothing has written to.
      for (u32 i = 0; i < bytes.size(); ++i) {
         if (bytes[i] != (i < count ? u8(nSim::patternAt(position + i)) : tBuffer::kUntouched))
            return testing::AssertionFailure() << "byte " << i << " is " << int{bytes[i]};
      }
      // A count beyond the span fails, as the loop could not check bytes that are not there.
      return testing::AssertionResult{count <= bytes.size()};
   }

   std::span<u8 const> received() const
   {
      auto const& bytes = board->requestLine(0).received;
      return {reinterpret_cast<u8 const*>(bytes.data()), bytes.size()};
   }

   static tEvents samples(u32 first, u32 step, u32 last)
   {
      tEvents events;
      // samples(512, 512, 1300) gives 512 and 1024; a `last` below `first` gives none.
      for (u32 sample = first; sample <= last; sample += step) events.push_back(std::to_string(sample));
      return events;
   }

   nSim::tDmaBoard* board = nullptr;
   iBus* bus = nullptr;
   iDMAChannel* channel = nullptr;
   tRecorder recorder;
   tAccesses accesses;

private:
   void _release()
   {
      // The bus object goes first, so that no channel is left with a buffer that has been freed.
      busDeleteBusObject(bus);
      _buffers.clear();
   }

   // A deque keeps references to its elements valid when it grows at the end, and newBuffer()
   // hands such references out.
   std::deque<tBuffer> _buffers;
};
