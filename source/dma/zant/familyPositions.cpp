// Where a family channel's transfer stands, and where it is to pause.
//
// The DAR counts the bytes on the device's side and wraps at 4 GiB. The MAR is an address in the buffer, and in a ring
// starts again with each lap. Neither wrap shows in a snapshot until an adjustment has counted it.
#include <qvzor/core/tZANTFamilyChannel.h>

#include "bus/tAtomicCall.h"
#include "dma/zant/channelRegisters.h"
#include "dma/zant/tAtomicAdjustForRollover.h"

#include <algorithm>
#include <utility>

using namespace nChannelRegister;

namespace {

constexpr std::uint64_t kBytesPerDARWrap = std::uint64_t{1} << 32;
constexpr u32 kDARPasses = 100;
constexpr u32 kPausePasses = 64;
constexpr u32 kMARPatienceUs = 500;

/// The address at which the chip must stall to have moved the whole sample that begins `offset` bytes into a node.
u32 pauseAddressOf(u32 nodeAddress, u32 nodeSize, u32 offset, u32 width, u32 sampleBytes)
{
   constexpr u32 kWord = sizeof(u32);
   u32 const address = nodeAddress + offset;

   // At a node's ends the chip moves bytes and half-words, to reach the alignment of words or to leave it.
   if (width == kWord && offset == nodeSize - 1 && address % kWord == 2) return address;
   if (width == kWord && (offset == 1 || offset == 2) && nodeAddress % kWord == 1) return address & ~u32{1};

   // Otherwise it is the unit that holds the sample's last byte. A sample that does not fit the units evenly can end in
   // a later unit than its first byte, or than its last unit-sized piece.
   u32 const unit = std::max(width, u32{1}), last = address + sampleBytes - 1;
   return std::max(last - last % unit, nodeAddress);
}

} // namespace

u64 tZANTFamilyChannel::_convertBytesToSamples(u64 bytes)
{
   u32 const sampleBytes = _valueOf(kDMAAttrBytesPerSample);
   return sampleBytes ? bytes / sampleBytes : 0;
}

u64 tZANTFamilyChannel::_convertSamplesToBytes(u64 samples) { return samples * _valueOf(kDMAAttrBytesPerSample); }

u32 tZANTFamilyChannel::_getSamplesPerBuffer() { return _convertBytesToSamples(_valueOf(kDMAAttrBufferBytes)).low; }

/// Where in the buffer a transfer stands after so many samples.
u32 tZANTFamilyChannel::_bufferOffsetOf(u64 samples, i32* status)
{
   u32 const bufferBytes = _valueOf(kDMAAttrBufferBytes);
   if (bufferBytes == 0 || _valueOf(kDMAAttrBytesPerSample) == 0) return tStatus{status}.set(kStatusBadSize, 0);
   return u32(_convertSamplesToBytes(samples) % bufferBytes);
}

u32 tZANTFamilyChannel::_readDAR() { return _read32(kDAR); }
u32 tZANTFamilyChannel::_readFIFOCount() { return nChannelFIFO::kCount.of(_read16(kFIFOCount)); }

void tZANTFamilyChannel::_forgetPositions()
{
   tAtomicCall forget{[this] {
      _lastReportedTotal = _darBase = _marRollovers = _marBase = 0;
      _marShortLap = 0;
      _previousDAR = 0;
      _totalAtNotification = 0;
      ++_positionEpoch;
      ++_runNumber;
      return kStatusSuccess;
   }};
   _bus->runAtomicOperation(forget, nullptr);
   _totalAtPauseCheck = 0;
   _set(kDMAAttrTotalSamples, u64{}, nullptr);
}

/// The snapshot may spin, so it is taken with interrupts on. If a wrap was counted meanwhile it may be a whole wrap
/// too high, but then the adjustment has left a total that is just as fresh.
u64 tZANTFamilyChannel::_getTotalSamplesTransferred(i32* status)
{
   if (_valueOf(kDMAAttrBytesPerSample) == 0) return tStatus{status}.set(kStatusBadSize, u64{});

   u32 const epoch = _positionEpoch;
   tDMAAttrVal const method = _valueOf(kDMAAttrSnapshotMethod);
   u64 total;
   if (method == kDMASnapshotDAR) total = _performDARsnapshot();
   if (method == kDMASnapshotMAR) total = _performMARsnapshot();

   tAtomicCall publish{[&] {
      if (epoch != _positionEpoch) total = _lastReportedTotal;
      if (method == kDMASnapshotDAR && total < _lastReportedTotal) _adjustForRollover(_lastReportedTotal, total);
      total = _lastReportedTotal = std::max(total, _lastReportedTotal);
      return kStatusSuccess;
   }};
   _bus->runAtomicOperation(publish, status);
   return total;
}

/// The chip's handler and the ELC's may both take samples, and a completion observer may start the next run in the
/// meantime: each range goes to one handler, and only in the run that counted it. Only an event can tell that a ring
/// has gone round.
auto tZANTFamilyChannel::_takeUnreportedSamples(bool isAfterEvent) -> tSampleRange
{
   u32 const run = _runNumber;
   tSampleRange range{_totalAtNotification, _valueOf(kDMAAttrTotalSamples)};
   if (_isRing() && isAfterEvent) tAtomicAdjustForRollover{*this, range.previous, range.current}.run();

   tSampleRange claimed{};
   tAtomicCall claim{[&] {
      claimed.previous = claimed.current = _totalAtNotification;
      if (run == _runNumber && range.current > claimed.previous) _totalAtNotification = claimed.current = range.current;
      return kStatusSuccess;
   }};
   _bus->runAtomicOperation(claim, nullptr);
   return claimed;
}

/// Outbound, the chip stalls when it has fetched the sample, which the DAR counts only once it has left the FIFO.
u64 tZANTFamilyChannel::_getTotalAtPause(u64 pauseSample)
{
   bool const lagsByFIFO =
      _valueOf(kDMAAttrDirection) == kDMAMemoryToDevice && _valueOf(kDMAAttrSnapshotMethod) == kDMASnapshotDAR;
   u32 waiting = lagsByFIFO ? _readFIFOCount() : 0;
   u64 const total = _valueOf(kDMAAttrTotalSamples);
   if (waiting == 0 || pauseSample <= total) return total;

   u32 dar = 0;
   for (u32 pass = 0; pass < kPausePasses; ++pass) {
      waiting = _readFIFOCount();
      _valueOf(kDMAAttrTotalSamples); // brings the DAR's base up to date
      dar = _readDAR();
      if (_readFIFOCount() == waiting) break;
   }
   return _convertBytesToSamples(std::uint64_t{dar} + waiting) + _darBase;
}

u64 tZANTFamilyChannel::_performDARsnapshot()
{
   return _convertBytesToSamples(_isInbound() ? _readInboundBytes() : _readDAR()) + _darBase;
}

/// The bytes that have reached memory. The FIFO's count cannot be read at one instant with the DAR, so it is taken off
/// the earlier of two readings, and the reading is repeated while that could go below zero.
u32 tZANTFamilyChannel::_readInboundBytes()
{
   for (u32 pass = 1;; ++pass) {
      u32 const before = _readDAR();
      u32 const waiting = _readFIFOCount();
      u32 const after = _readDAR();

      bool const isSafe = before == after ? waiting <= after : after - before + waiting < after;
      if (isSafe || pass == kDARPasses) return before - waiting;
   }
}

auto tZANTFamilyChannel::_locateMAR() -> tListPlace
{
   u32 const address = _read32(kMAR) - _getUnappliedOffset();
   tListPlace atEnd{.node = _currentList->end(), .offsetInList = 0};
   u64 start;
   for (tSGLIterator node = _currentList->begin(); !node.isEnd(); ++node) {
      u32 const size = node->getSize();
      if (size == iSGLNode::kSelfConfigSize) continue;

      u32 const offset = address - node->getMemoryPhysicalAddress();
      if (offset < size) return {node, offset, start + offset};

      start += size;
      if (offset == size) atEnd = {node, size, start};
   }

   // The chip may stand at the end of a node that it has finished, such as one after which it did not take up a node
   // appended meanwhile. The end of the last is the end of the data.
   atEnd.isEndOfData = !atEnd.node.isEnd() && atEnd.offsetInList == start;
   return atEnd;
}

/// The MAR can be outside the buffer while the chip moves to the next descriptor. In a ring, that goes for the end of
/// the buffer too.
u64 tZANTFamilyChannel::_performMARsnapshot()
{
   if (_currentList->isEmpty()) return _lastReportedTotal;

   auto const isSettled = [this](tListPlace const& at) { return !at.node.isEnd() && !(at.isEndOfData && _isRing()); };
   tListPlace place = _locateMAR();
   if (!isSettled(place)) {
      tStatus clock;
      tTimer<tTimerTimebasePrecise> const timer{true, clock};
      do place = _locateMAR();
      while (!isSettled(place) && timer.getElapsedTime(kTimerMicroseconds, clock) <= kMARPatienceUs &&
             clock.succeeded());
   }
   if (place.node.isEnd()) return _lastReportedTotal;
   return _convertBytesToSamples(place.offsetInList) + _marBase + _marRollovers * _getSamplesPerBuffer();
}

void tZANTFamilyChannel::_adjustForRollover(u64 earlier, u64& total)
{
   tDMAAttrVal const method = _valueOf(kDMAAttrSnapshotMethod);
   if (method == kDMASnapshotDAR) _adjustForDARRollover(total);
   if (method == kDMASnapshotMAR) _adjustForMARRollover(earlier, total);
}

void tZANTFamilyChannel::_adjustForDARRollover(u64& total)
{
   u32 const dar = _readDAR();
   if (dar < _previousDAR) {
      _darBase += _convertBytesToSamples(kBytesPerDARWrap);
      ++_positionEpoch;
      total = _lastReportedTotal = _performDARsnapshot();
   }
   _previousDAR = dar;
}

/// Called for an event. If the MAR has not reached the first event after `earlier`, it must have passed it a lap ago.
void tZANTFamilyChannel::_adjustForMARRollover(u64 earlier, u64& total)
{
   u32 const lap = _getSamplesPerBuffer();
   if (lap == 0) return;

   total = _performMARsnapshot();
   if (total > earlier) {
      if (total - earlier >= lap) return;

      auto const withinLap = [this, lap](u64 samples) {
         return samples <= _marBase ? 0 : u32((samples - _marBase - 1) % lap) + 1;
      };
      u32 const* const next = std::ranges::upper_bound(_linkArray, withinLap(earlier));
      if (!_linkArray.empty() && (next != _linkArray.end() ? *next : _linkArray.front()) <= withinLap(total)) return;
   }
   _marRollovers += 1;
   ++_positionEpoch;
   if (u32 const shortLap = std::exchange(_marShortLap, 0)) {
      // The laps so far, the last of which was short, go into the base.
      _marBase += shortLap;
      _marRollovers = 0;
      _lastReportedTotal = total += shortLap;
      return;
   }
   _lastReportedTotal = total += lap;
}

u32 tZANTFamilyChannel::_getPausePosition() const
{
   return _pausePosition == kNoPausePosition ? kNoPausePosition : _pausePosition + _addressOffset;
}

/// A channel that is not running gets the position when it starts or resumes. Each start places the pause again, in
/// the list that it runs.
void tZANTFamilyChannel::_setPauseAtSample(u64 sample, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (_currentList->isEmpty()) return;
   _placePause(sample, status);
   if (status.succeeded()) _givePauseToChip(sample, status);
}

/// A running chip gets the position if it has yet to come there.
void tZANTFamilyChannel::_givePauseToChip(u64 sample, i32* status)
{
   if (_valueOf(kDMAAttrState) != kDMARunning) return;
   if (sample <= _valueOf(kDMAAttrTotalSamples)) return tStatus{status}.set(kStatusBadOffset);
   _write32(kPausePosition, _getPausePosition());
}

void tZANTFamilyChannel::_placePause(u64 sample, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (sample == 0) {
      _pausePosition = kNoPausePosition;
   } else {
      u32 offset = 0;
      u32 const firstByte = _bufferOffsetOf(sample - 1, status);
      tSGLIterator node = _currentList->findNode(firstByte, offset, status);
      if (status.failed()) return;

      // A sample that runs past the end of its node ends in the next data node, or in a ring at the buffer's start:
      // the chip must stall there, as it never reaches an address beyond a node.
      u32 sampleBytes = _valueOf(kDMAAttrBytesPerSample);
      std::uint64_t const lastByte = std::uint64_t{firstByte} + sampleBytes - 1;
      u32 const bufferBytes = _valueOf(kDMAAttrBufferBytes);
      if (sampleBytes > node->getSize() - offset && (lastByte < bufferBytes || _isRing())) {
         node = _currentList->findNode(u32(lastByte % bufferBytes), offset, status);
         if (status.failed()) return;
         sampleBytes = 1;
      }

      u32 const appliedOffset = _addressOffset - _getUnappliedOffset();
      _pausePosition = pauseAddressOf(node->getMemoryPhysicalAddress() - appliedOffset, node->getSize(), offset,
                                      _valueOf(kDMAAttrMemoryWidth), sampleBytes);
   }
}
