#pragma once

#include "os/machine.h"

namespace nSim {

/// How fast a device produces or consumes: a burst of bytes at every interval. No bytes means only what is fed.
struct tPace {
   std::uint32_t bytes = 256;
   tDuration interval = std::chrono::microseconds{50};
};

inline constexpr tPace kOnlyWhenFed{.bytes = 0};

/// The byte that a device gives at a position of its stream. No stretch of it looks like a shifted copy of another.
constexpr std::byte patternAt(std::uint64_t position)
{
   return std::byte(std::uint32_t(position + 1) * 0x9E3779B1 >> 24);
}

/// The device's end of one DMA request line: a source and a sink of bytes. The device waits for a stalled channel.
///
/// A program sets the pace, the source and the sink before the module uses the line, or else inside a
/// `tHardwareScope`. The source and the sink run as hardware, when a channel moves the bytes: they must not block.
struct tRequestLine {
   tPace pace;

   /// Fills the bytes that start at a position of the stream. Without one, the stream is `patternAt`.
   std::function<void(std::span<std::byte>, std::uint64_t position)> source;

   /// Takes the bytes sent to the device. Without one, they collect in `received`.
   std::function<void(std::span<std::byte const>)> sink;

   std::vector<std::byte> received;
   std::uint64_t produced = 0;

   /// Bytes that were fed and that no channel has moved yet.
   std::uint32_t fed = 0;

   void produce(std::span<std::byte> bytes)
   {
      if (source) {
         source(bytes, produced);
      } else {
         for (std::size_t index = 0; index < bytes.size(); ++index) bytes[index] = patternAt(produced + index);
      }
      produced += bytes.size();
   }

   void consume(std::span<std::byte const> bytes)
   {
      if (sink) return sink(bytes);
      received.insert(received.end(), bytes.begin(), bytes.end());
   }
};

} // namespace nSim
