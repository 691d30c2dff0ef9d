// The states of a family channel, which drive the chip, and the flush of its FIFO.
#include <qvzor/core/tZANTFamilyChannel.h>

#include "dma/zant/channelRegisters.h"

#include <qvzor/byteOrder.h>

#include <span>
#include <utility>

using namespace nChannelRegister;

namespace {

constexpr u32 kStartTimeoutMs = 100;
constexpr u32 kFlushPolls = 100;
constexpr u32 kNarrowFlushPolls = 500;

tZANTFamilyChannel& family(tDMAChannel* channel) { return *static_cast<tZANTFamilyChannel*>(channel); }

/// Writes bytes into a list's buffers where the chip would have put them.
class tListWriter {
public:
   tListWriter(tSGLIterator node, u32 offset, bool isRing) : _node{node}, _offset{offset}, _isRing{isRing} {}

   /// False when the buffers are full.
   bool put(u8 byte)
   {
      while (!_node.isEnd() && (_node->isSelfConfigNode() || _offset >= _node->getSize())) _advance();

      auto* const buffer = _node.isEnd() ? nullptr : static_cast<u8*>(_node->getMemoryLogicalAddress());
      if (buffer) buffer[_offset++] = byte;
      return buffer != nullptr;
   }

private:
   void _advance()
   {
      _offset = 0;
      ++_node;
      if (_node.isEnd() && std::exchange(_isRing, false)) ++_node;
   }

   tSGLIterator _node;
   u32 _offset;
   bool _isRing;
};

} // namespace

class tZANTFamilyChannel::tZANTInactiveState : public tInactiveState {
public:
   tState const* start(tDMAChannel* base, i32* callerStatus) const override
   {
      tZANTFamilyChannel& channel = family(base);
      tStatus status{callerStatus};
      if (channel._isResetting) status.set(kStatusTransferInProgress);
      if (status.failed()) return this;

      channel._isStarting = true;
      channel.control(kDMAProgram, status);
      channel._currentState = tInactiveState::start(base, status);
      if (status.succeeded()) channel._startTransfer();
      return channel._currentState;
   }
};

class tZANTFamilyChannel::tZANTPauseState : public tPauseState {
public:
   tState const* start(tDMAChannel* channel, i32* status) const override
   {
      tState const* const next = tPauseState::start(channel, status);
      if (next != this) family(channel)._resumeTransfer();
      return next;
   }

   tState const* stop(tDMAChannel* channel, i32* status) const override
   {
      return family(channel)._stopTransfer(tPauseState::stop(channel, status));
   }

   tState const* reset(tDMAChannel* channel, i32* status) const override
   {
      return family(channel)._stopTransfer(tPauseState::reset(channel, status));
   }
};

class tZANTFamilyChannel::tZANTRunningState : public tRunningState {
public:
   /// The chip has no command to pause: it can only be found standing at its pause position.
   tState const* pause(tDMAChannel* channel, i32* status) const override
   {
      if (family(channel)._read32(kStatus) & nChannelCause::kPause) return tRunningState::pause(channel, status);
      return tStatus{status}.set(kStatusNotPossible, this);
   }

   tState const* stop(tDMAChannel* channel, i32* status) const override
   {
      tState const* const next = tRunningState::stop(channel, status);
      if (family(channel)._isInbound()) family(channel)._flushFIFO(status);
      return family(channel)._stopTransfer(next);
   }

   tState const* reset(tDMAChannel* channel, i32* status) const override
   {
      return family(channel)._stopTransfer(tRunningState::reset(channel, status));
   }
};

void tZANTFamilyChannel::_installFamilyStates()
{
   static constexpr tZANTInactiveState kInactive;
   static constexpr tZANTPauseState kPaused;
   static constexpr tZANTRunningState kRunning;
   _installStates(kInactive, kPaused, kRunning);
}

void tZANTFamilyChannel::_startTransfer()
{
   _relocateList();
   _registerDump();
   _isTransferActive = true;

   if (_stopGuard.isRunning()) {
      _stopGuard.waitForTimeout();
      _stopGuard.reset();
   }
   _write16(kCommand, nChannelCommand::kStart);

   // Positions mean nothing until the chip has loaded its first descriptor.
   if (_read32(kMAR) != 0) return;
   tStatus clock;
   tTimer<tTimerTimebasePrecise> const timer{true, clock};
   while (_read32(kMAR) == 0 && timer.getElapsedTime(kTimerMilliseconds, clock) <= kStartTimeoutMs &&
          clock.succeeded()) {
   }
}

/// A flush takes the bursts and the trip point from the chip, and may halt its memory side: a resume gives them back.
void tZANTFamilyChannel::_resumeTransfer()
{
   if (std::exchange(_hasFlushSettings, false)) _write32(kMemoryConfig, _words.memory);
   _rearmPause();
}

auto tZANTFamilyChannel::_stopTransfer(tState const* next) -> tState const*
{
   _write16(kCommand, nChannelCommand::kStop);
   _startStopGuard();
   _restoreList();

   // A client that polls, or a device without the line, has no interrupt to end the transfer: the stop does.
   if (!_canInterruptOnCompletion()) {
      _write16(kCommand, nChannelCommand::kClearComplete);
      _isTransferActive = false;
   }
   return next;
}

/// Some chips need time to abort what they were doing before they can be started again.
void tZANTFamilyChannel::_startStopGuard()
{
   if (!_isCompleting && _valueOf(kDMAAttrStopAbortTimer) != kDMAFalse && !_stopGuard.isRunning()) _stopGuard.start();
}

void tZANTFamilyChannel::_flushFIFO(i32* status)
{
   if (tStatus{status}.failed() || (_read16(kStatus) & upperHalf(nChannelCause::kComplete))) return;

   // Without bursts or a trip point to wait for, the chip moves every whole unit by itself.
   _hasFlushSettings = true;
   _write16(kMemoryConfig + kLowerHalf, nSideConfig::kBurst.replace(_words.memory, 0));
   _write16(kControl + kLowerHalf, nChannelControl::kNotEmptyTripPoint.replace(_words.control, 0));
   _write16(kCommand, nChannelCommand::kFlush);
   _startStopGuard();

   u32 count = _pollFIFOCount(kFlushPolls);
   if (count == 0 || !_isInbound()) return;
   if (_valueOf(kDMAAttrMemoryWidth) != sizeof(u32)) count = _pollFIFOCount(kNarrowFlushPolls);
   if (count == 0) return;

   _write32(kMemoryConfig, nSideConfig::kRequestSource.replace(_words.memory, nSideConfig::kRequestHalted));
   _drainFIFO(count, status);
}

/// The count as soon as it is 0, or as last read.
u32 tZANTFamilyChannel::_pollFIFOCount(u32 reads)
{
   u32 count = 0;
   do count = _read16(kFIFOCount);
   while (count != 0 && --reads != 0);
   return count;
}

/// Moves by hand the bytes that the chip has left in its FIFO.
void tZANTFamilyChannel::_drainFIFO(u32 count, i32* status)
{
   tListPlace const place = _locateMAR();
   if (place.node.isEnd()) return tStatus{status}.set(kStatusBadOffset);

   u32 const width = _valueOf(kDMAAttrMemoryWidth);
   if (width == 0 || count > nChannelFIFO::kCapacity) return;

   u32 unit = sizeof(u8);
   if (width > sizeof(u8) && count % sizeof(u16) == 0) unit = sizeof(u16);
   if (width == sizeof(u32) && count % sizeof(u32) == 0) unit = sizeof(u32);

   tListWriter writer{place.node, place.offsetInNode, _isRing()};
   for (; count != 0; count -= unit) {
      u8 bytes[sizeof(u32)];
      if (unit == sizeof(u32)) storeBigEndian<u32>(bytes, _read32(kFIFOData));
      if (unit == sizeof(u16)) storeBigEndian<u16>(bytes, _read16(kFIFOData));
      if (unit == sizeof(u8)) bytes[0] = _read8(kFIFOData);

      for (u8 const byte : std::span{bytes, unit}) {
         if (!writer.put(byte)) return;
      }
   }
}
