#pragma once

#include "hardware/tLane.h"
#include "hardware/tRequestLine.h"

#include <array>

namespace nSim {

class tDmaBoard;

/// One channel of the DMA-controller chip. It knows only its registers and the descriptors and buffers in memory.
class tChipChannel {
public:
   static constexpr std::uint32_t kBlockSize = 0x100;

   tChipChannel(tDmaBoard& board, unsigned number);

   std::uint32_t read(std::uint32_t offset, unsigned size);
   void write(std::uint32_t offset, unsigned size, std::uint32_t value);

   /// A whole register, without side effects.
   std::uint32_t peek(std::uint32_t reg) const;

   bool running() const { return _running; }
   bool interrupting() const;

   /// Moves what its request line has been fed.
   void takeFedBytes();

   /// Ends the transfer with these error bits, and completion, in the status register.
   void injectError(std::uint32_t statusBits);

   /// As if the channel had counted there.
   void presetDeviceAddress(std::uint32_t address);

   /// The request field has two bits for the line. This wires the channel to lines 4 to 7 instead of 0 to 3.
   bool usesUpperRequestLines = false;

   /// Told of every access by the processor.
   std::function<void(tAccess const&)> onAccess;

private:
   std::uint32_t& _stored(std::uint32_t reg) { return _registers[reg / 4]; }
   std::uint32_t _stored(std::uint32_t reg) const { return _registers[reg / 4]; }

   void _command(std::uint32_t bits);
   void _start();
   void _finish();
   void _setDeviceAddress(std::uint32_t address);
   std::uint32_t _popFifo(unsigned size);

   unsigned _lineNumber() const;
   tPace _pace() const;
   void _scheduleBurst();

   std::uint32_t _move(std::uint32_t allowance);
   std::uint32_t _moveIn(std::uint32_t allowance);
   std::uint32_t _moveOut(std::uint32_t allowance);
   std::uint32_t _memoryWidth() const;
   bool _pauseLiesAhead() const;
   std::uint32_t _bytesUntilStop() const;
   void _advanceMemory(std::uint32_t bytes);
   void _advanceDevice(std::uint32_t bytes);
   void _fetchDescriptors();
   bool _reaches(std::uint32_t address, std::uint32_t size, char const* what);

   tDmaBoard& _board;
   unsigned const _number;
   std::array<std::uint32_t, kBlockSize / 4> _registers{};
   std::uint32_t _enabledCauses = 0;
   std::vector<std::byte> _fifo;

   bool _running = false;
   std::uint32_t _nextDescriptor = 0;

   /// Of the current descriptor; 0 once the chain has ended.
   std::uint32_t _bytesLeft = 0;

   tEvent _burst;
};

} // namespace nSim
