/*
 * Simulates one DMA channel that follows a chain of descriptors in memory and moves bytes between
 * memory and a request line. A start command loads the first descriptor with data; after that,
 * bytes move either when the line is fed or when the timed burst fires, and both go through the
 * same move routine. A small FIFO holds the part of a memory unit that one side has not yet taken.
 * Reaching the end of a descriptor loads the next, and the transfer completes once the chain has
 * ended and the FIFO is empty. Causes collect in the status register, from which the board works
 * out its interrupt.
 */
#include "hardware/tChipChannel.h"

#include "hardware/tDmaBoard.h"

#include <algorithm>

namespace nSim {
namespace {

constexpr std::uint32_t kOperation = 0x00, kControl = 0x04, kMemoryConfig = 0x0C, kMemoryAddress = 0x10,
                        kDeviceConfig = 0x14, kDeviceAddress = 0x18, kLinkAddress = 0x20, kPausePosition = 0x30,
                        kStatus = 0x3C, kFifoCount = 0x40, kFifoData = 0x80;

// Operation register.
constexpr std::uint32_t kReset = 0x80000000, kStart = 0x1, kStop = 0x8;

// Status register. Each cause has its enable at the same place in the control register, and its disable one below.
constexpr std::uint32_t kMaster = 0x80000000, kContinued = 0x20000000, kPaused = 0x08000000, kComplete = 0x02000000,
                        kLinked = 0x00080000;
constexpr std::uint32_t kEnableBits = 0xAAAA0000;

// Command bits that clear a cause. The pause is not among them: writing the pause position clears
// it.
constexpr struct {
   std::uint32_t command, cause;
} kAcknowledges[] = {{0x20, kLinked}, {0x80, kComplete}, {0x100, kContinued}};

// Control register.
constexpr std::uint32_t kModeBits = 0x7, kLongDescriptors = 5, kInbound = 0x8, kSettingBits = 0xFFFF;

// Memory and device configuration registers.
constexpr std::uint32_t kPauseArmed = 0x80000000;
constexpr std::uint32_t kFreeRunning = 0, kFirstLineRequest = 4, kLinesPerBank = 4;
// Codes 0 and 1 both mean one byte, 2 means two and 3 means four; a config of 0x300 gives 4.
constexpr std::uint32_t widthOf(std::uint32_t config) { return std::array{1, 1, 2, 4}[config >> 8 & 0x3]; }
constexpr bool advances(std::uint32_t config) { return config >> 10 & 0xF; }
constexpr std::uint32_t requestOf(std::uint32_t config) { return config >> 16 & 0x7; }
// Requests 1 to 3 stop that side of the channel; 0 runs freely and 4 to 7 name a line.
constexpr bool halted(std::uint32_t config)
{
   return requestOf(config) != kFreeRunning && requestOf(config) < kFirstLineRequest;
}

constexpr std::uint32_t kSelfConfigMark = 0xFFFFFFFF, kSelfConfigInRam = 0x2;
constexpr std::uint32_t kShortDescriptorSize = 12, kLongDescriptorSize = 16;
constexpr int kMostDescriptorsWithoutData = 1024;

constexpr tPace kFreeRunningPace{.bytes = 4096, .interval = std::chrono::microseconds{10}};
constexpr std::uint32_t kTopBit = 0x80000000;

// The address must have passed _reaches first.
std::uint32_t wordAt(std::uint32_t address) { return loadLittleEndian(pointerTo(address), 4); }

} // namespace

tChipChannel::tChipChannel(tDmaBoard& board, unsigned number)
   : _board{board}, _number{number}, _burst{[this] {
        // Moves before it schedules again, because the move may finish or stall the channel and so
        // decide whether another burst is due.
        _move(_pace().bytes);
        _scheduleBurst();
        _board.updateInterrupt();
     }}
{}

std::uint32_t tChipChannel::read(std::uint32_t offset, unsigned size)
{
   tLane const lane{offset, size};
   // Reading the FIFO register removes bytes, so it cannot go through peek.
   std::uint32_t const value = lane.reg == kFifoData ? _popFifo(size) : lane.of(peek(lane.reg));
   if (onAccess) onAccess({offset, size, value, false});
   return value;
}

void tChipChannel::write(std::uint32_t offset, unsigned size, std::uint32_t value)
{
   if (onAccess) onAccess({offset, size, value});
   tLane const lane{offset, size};
   // A narrow write leaves zeros in the other bytes of bits, so it triggers no commands there;
   // merged keeps their stored values.
   std::uint32_t const bits = lane.into(0, value), merged = lane.into(_stored(lane.reg), value);

   switch (lane.reg) {
   case kOperation: _command(bits); break;
   case kControl:
      // Writing 0x02000000 enables completion and 0x01000000 disables it, since the shift moves
      // each disable bit onto its enable. When both are set, the disable wins.
      _enabledCauses = (_enabledCauses | (bits & kEnableBits)) & ~(bits << 1 & kEnableBits);
      _stored(kControl) = merged & kSettingBits;
      break;
   case kDeviceAddress: _stored(kDeviceAddress) = merged; break;
   case kPausePosition:
      _stored(kPausePosition) = merged;
      // Writing the position releases a paused channel, even if the value is the same as before.
      _stored(kStatus) &= ~kPaused;
      break;
   case kMemoryAddress:
   case kStatus: break;
   default: _stored(lane.reg) = merged;
   }
   // A write may have started, released or reconfigured the channel, so bytes fed earlier get
   // their chance now. This is also what schedules the first burst after a start.
   takeFedBytes();
}

std::uint32_t tChipChannel::peek(std::uint32_t reg) const
{
   switch (reg) {
   case kControl: return _stored(kControl) | _enabledCauses;
   case kStatus: return _stored(kStatus) | (interrupting() ? kMaster : 0);
   case kFifoCount: return _fifo.size();
   default: return _stored(reg);
   }
}

bool tChipChannel::interrupting() const { return (_enabledCauses & kMaster) && (_stored(kStatus) & _enabledCauses); }

void tChipChannel::takeFedBytes()
{
   if (_running) {
      std::uint32_t& fed = _board.requestLine(_lineNumber()).fed;
      // Bytes that the channel could not take stay on the line for a later call.
      fed -= _move(fed);
      if (!_burst.scheduled()) _scheduleBurst();
   }
   _board.updateInterrupt();
}

void tChipChannel::injectError(std::uint32_t statusBits)
{
   tHardwareScope const scope;
   _stored(kStatus) |= statusBits;
   _finish();
   _board.updateInterrupt();
}

void tChipChannel::presetDeviceAddress(std::uint32_t address)
{
   tHardwareScope const scope;
   _setDeviceAddress(address);
   _board.updateInterrupt();
}

void tChipChannel::_command(std::uint32_t bits)
{
   // Reset comes first, so a write that also holds the start bit begins afresh. Configuration,
   // link address and the enables other than the master's survive it.
   if (bits & kReset) {
      _running = false;
      _burst.cancel();
      _fifo.clear();
      _stored(kStatus) = _stored(kMemoryAddress) = 0;
      _enabledCauses &= ~kMaster;
   }
   // Acknowledging precedes the stop: a write of 0x88 clears an old completion, and stopping a
   // running transfer then sets a new one.
   for (auto const& acknowledge : kAcknowledges) {
      if (bits & acknowledge.command) _stored(kStatus) &= ~acknowledge.cause;
   }
   // A flush has nothing to move: whole units never linger in the FIFO, and what it holds of one is the processor's
   // to take. The transfer goes on.
   if ((bits & kStop) && _running) _finish();
   if ((bits & kStart) && !_running) _start();
}

void tChipChannel::_start()
{
   // Must precede the fetch, which calls _finish on a bad descriptor and has to leave the channel
   // stopped.
   _running = true;
   _nextDescriptor = _stored(kLinkAddress);
   _fetchDescriptors();
}

void tChipChannel::_finish()
{
   // The FIFO keeps its bytes, so the processor can still read the rest of an incomplete unit.
   _running = false;
   _burst.cancel();
   _stored(kStatus) |= kComplete;
}

/// Only counting is told to the device: the processor writes an address that it knows.
void tChipChannel::_setDeviceAddress(std::uint32_t address)
{
   // Signals a flip of the top bit in either direction, such as 0x7FFFFFFC counting on by 4 to
   // 0x80000000.
   if ((_stored(kDeviceAddress) ^ address) & kTopBit) _board.signalDeviceAddress(_number);
   _stored(kDeviceAddress) = address;
}

std::uint32_t tChipChannel::_popFifo(unsigned size)
{
   std::uint32_t value = 0;
   for (unsigned index = 0; index < size; ++index) {
      // The oldest byte ends up highest: 0x12 then 0x34 read as 0x1234. An empty FIFO supplies
      // zeros, so 0x12 alone reads as 0x1200.
      value <<= 8;
      if (_fifo.empty()) continue;
      value |= std::to_integer<std::uint32_t>(_fifo.front());
      _fifo.erase(_fifo.begin());
   }
   return value;
}

unsigned tChipChannel::_lineNumber() const
{
   return requestOf(_stored(kDeviceConfig)) % kLinesPerBank + (usesUpperRequestLines ? kLinesPerBank : 0);
}

tPace tChipChannel::_pace() const
{
   return requestOf(_stored(kDeviceConfig)) == kFreeRunning ? kFreeRunningPace : _board.requestLine(_lineNumber()).pace;
}

/// A channel that cannot move schedules nothing, so that a task that waits for it in vain is seen to be stuck.
void tChipChannel::_scheduleBurst()
{
   // A pause stops memory but not the FIFO: bytes already read can still go to the device.
   bool const stalled = (_stored(kStatus) & kPaused) && _fifo.empty();
   if (_running && !stalled && _pace().bytes > 0) _burst.scheduleAt(now() + _pace().interval);
}

/// Lets the device give or take up to `allowance` bytes, and answers how many it did.
std::uint32_t tChipChannel::_move(std::uint32_t allowance)
{
   std::uint32_t moved = 0;
   // Each pass covers at most one piece of memory, so a large allowance can run across several
   // descriptors. A bad address can end the transfer midway.
   while (_running && !halted(_stored(kDeviceConfig)) && moved < allowance) {
      std::uint32_t const bytes =
         _stored(kControl) & kInbound ? _moveIn(allowance - moved) : _moveOut(allowance - moved);
      if (bytes == 0) break;
      _advanceDevice(bytes);
      moved += bytes;
   }
   // A pause on the last unit holds completion back. This test is reached even with an allowance
   // of 0, so releasing the pause is enough to complete.
   if (_running && _bytesLeft == 0 && _fifo.empty() && !(_stored(kStatus) & kPaused)) _finish();
   return moved;
}

/// Whole units go straight to memory. The start of a unit waits in the FIFO for its end.
std::uint32_t tChipChannel::_moveIn(std::uint32_t allowance)
{
   // Bytes in the FIFO have not been counted off the descriptor yet, so room includes them.
   std::uint32_t const room = _bytesUntilStop(), held = _fifo.size(), address = _stored(kMemoryAddress);
   if (room <= held) return 0;

   std::uint32_t const taken = std::min(allowance, room - held), available = held + taken;
   // With width 4, address 0x1000 and 6 bytes taken, 4 are stored and 2 wait; 2 more then complete
   // the unit at 0x1004. At the end of the piece nothing is held back, so a short last unit is
   // stored too.
   std::uint32_t const incomplete = available == room ? 0 : std::min(available, (address + available) % _memoryWidth());
   std::uint32_t const stored = available - incomplete;

   tRequestLine& line = _board.requestLine(_lineNumber());
   if (stored > 0) {
      if (!_reaches(address, stored, "buffer")) return 0;
      std::ranges::copy(_fifo, pointerTo(address));
      _fifo.clear();
      line.produce({pointerTo(address + held), stored - held});
   }
   // After a store the FIFO is empty and kept is 0. Otherwise the older bytes stay in front and
   // only the new tail is asked of the device.
   std::size_t const kept = _fifo.size();
   _fifo.resize(incomplete);
   if (incomplete > kept) line.produce(std::span{_fifo}.subspan(kept));
   // Comes last, since it may load the next descriptor and replace the memory address.
   if (stored > 0) _advanceMemory(stored);
   return taken;
}

/// Memory is read in whole units. What the device does not take of the last one waits in the FIFO.
std::uint32_t tChipChannel::_moveOut(std::uint32_t allowance)
{
   tRequestLine& line = _board.requestLine(_lineNumber());
   if (!_fifo.empty()) {
      std::uint32_t const given = std::min<std::uint32_t>(allowance, _fifo.size());
      line.consume(std::span{_fifo}.first(given));
      _fifo.erase(_fifo.begin(), _fifo.begin() + given);
      return given;
   }

   std::uint32_t const room = _bytesUntilStop(), address = _stored(kMemoryAddress);
   std::uint32_t const given = std::min(allowance, room);
   // Rounds up to a whole unit: 5 bytes from 0x1000 at width 4 fetch 8, and 3 wait in the FIFO.
   // The limit of room keeps the read inside the descriptor.
   std::uint32_t const fetched = std::min(room, given + -(address + given) % _memoryWidth());
   if (given == 0 || !_reaches(address, fetched, "buffer")) return 0;

   line.consume({pointerTo(address), given});
   _fifo.assign(pointerTo(address + given), pointerTo(address + fetched));
   _advanceMemory(fetched);
   return given;
}

std::uint32_t tChipChannel::_memoryWidth() const { return widthOf(_stored(kMemoryConfig)); }

bool tChipChannel::_pauseLiesAhead() const
{
   // A position behind the memory address wraps to a huge difference and so does not count as
   // ahead.
   return (_stored(kMemoryConfig) & kPauseArmed) && _stored(kPausePosition) - _stored(kMemoryAddress) < _bytesLeft;
}

/// How far memory can go in one piece: to the descriptor's end, or through the unit that holds the pause position.
std::uint32_t tChipChannel::_bytesUntilStop() const
{
   if ((_stored(kStatus) & kPaused) || halted(_stored(kMemoryConfig))) return 0;

   auto const throughUnitOf = [&](std::uint32_t address) {
      // For a pause at 0x1005, width 4 and memory at 0x1000, the unit ends before 0x1008 and 8
      // bytes remain.
      return std::min(_bytesLeft, (address | (_memoryWidth() - 1)) + 1 - _stored(kMemoryAddress));
   };
   // With a fixed address, each piece is one unit, so that the same place is used again for the
   // next.
   if (!advances(_stored(kMemoryConfig))) return throughUnitOf(_stored(kMemoryAddress));
   return _pauseLiesAhead() ? throughUnitOf(_stored(kPausePosition)) : _bytesLeft;
}

void tChipChannel::_advanceMemory(std::uint32_t bytes)
{
   // Compares with the address and count from before this step, so it must come ahead of both
   // updates.
   if (_pauseLiesAhead() && _stored(kPausePosition) - _stored(kMemoryAddress) < bytes) _stored(kStatus) |= kPaused;
   if (advances(_stored(kMemoryConfig))) _stored(kMemoryAddress) += bytes;

   _bytesLeft -= bytes;
   if (_bytesLeft > 0) return;
   _stored(kStatus) |= kLinked;
   _fetchDescriptors();
}

void tChipChannel::_advanceDevice(std::uint32_t bytes)
{
   if (advances(_stored(kDeviceConfig))) _setDeviceAddress(_stored(kDeviceAddress) + bytes);
}

/// Follows the chain to its next data descriptor, or to its end.
void tChipChannel::_fetchDescriptors()
{
   bool const isLong = (_stored(kControl) & kModeBits) == kLongDescriptors;
   // Cleared first, so that every return without a data descriptor leaves the chain ended.
   _bytesLeft = 0;

   for (int count = 0; count < kMostDescriptorsWithoutData; ++count) {
      std::uint32_t const descriptor = _nextDescriptor;
      if (!_reaches(descriptor, isLong ? kLongDescriptorSize : kShortDescriptorSize, "descriptor")) return;

      std::uint32_t const size = wordAt(descriptor), address = wordAt(descriptor + 4);
      bool const isSelfConfig = size == kSelfConfigMark;
      // The link is the last word: at 12 in a long descriptor, at 8 in a short one or a
      // self-configuration.
      _nextDescriptor = wordAt(descriptor + (isLong && !isSelfConfig ? 12 : 8));

      if (isSelfConfig) {
         if ((address & kSelfConfigInRam) && !_reaches(address & ~kSelfConfigInRam, 4, "configuration block")) return;
         _board.signalSelfConfig(_lineNumber());
      } else if (size > 0) {
         _stored(kMemoryAddress) = address;
         _bytesLeft = size;
         // A size of 0 ends the chain only if address and link are 0 as well; otherwise the walk
         // goes on at the link.
         return;
      } else if (address == 0 && _nextDescriptor == 0) {
         return;
      }
   }
   reportProblem("DMA channel " + std::to_string(_number) + " runs round a ring without data");
   _finish();
}

// A failure also ends the transfer, so the caller must return without touching memory.
bool tChipChannel::_reaches(std::uint32_t address, std::uint32_t size, char const* what)
{
   if (isAllocatedMemory(address, size)) return true;
   reportProblem("DMA channel " + std::to_string(_number) + " has a " + what + " outside memory");
   _finish();
   return false;
}

} // namespace nSim
