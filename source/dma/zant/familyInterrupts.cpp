// The interrupts of a family channel. Primary handlers only claim; the secondary ones change state and call observers.
#include <qvzor/core/tZANTFamilyChannel.h>

#include "bus/tAtomicCall.h"
#include "dma/zant/attributeSupport.h"
#include "dma/zant/channelRegisters.h"
#include "dma/zant/tAtomicAdjustForRollover.h"

#include <qvzor/thread.h>

using namespace nChannelRegister;
using namespace nChannelCause;

namespace {

constexpr u32 kFirstLine = 1;
constexpr u32 kAskedFirst = 0xFFFFFFFF;
constexpr u32 kRemovalTimeoutMs = 10;

tZANTFamilyChannel& channelOf(void* context) { return *static_cast<tZANTFamilyChannel*>(context); }

} // namespace

/// Holds the secondary ISR lock if the client has asked for that, and notes which thread is in the handler.
class tZANTFamilyChannel::tSecondaryHandlerScope {
public:
   tSecondaryHandlerScope(tZANTFamilyChannel& channel, tInterrupt& interrupt)
      : _held{channel._usesSecondaryISRLock ? channel._secondaryISRLock : nullptr}, _interrupt{interrupt}
   {
      _interrupt.thread = tThreadUtility::getCurrentThreadId();
   }

   ~tSecondaryHandlerScope() { _interrupt.thread = 0; }

private:
   tScopedLock<iSync> _held;
   tInterrupt& _interrupt;
};

tBusInterruptStatusCode tZANTFamilyChannel::_staticMiniZANTisr(void* channel)
{
   return channelOf(channel)._actualMiniZANTisr();
}

tBusInterruptStatusCode tZANTFamilyChannel::_staticSecondaryMiniZANTisr(void* channel)
{
   return channelOf(channel)._actualSecondaryMiniZANTisr();
}

tBusInterruptStatusCode tZANTFamilyChannel::_staticELCisr(void* channel) { return channelOf(channel)._actualELCisr(); }

tBusInterruptStatusCode tZANTFamilyChannel::_staticSecondaryELCisr(void* channel)
{
   return channelOf(channel)._serviceELCinterrupts();
}

tBusInterruptStatusCode tZANTFamilyChannel::_staticDARISR(void* channel) { return channelOf(channel)._actualDARISR(); }

/// A reservation that fails is not reported here. `_program` tries once more, and then refuses to start.
void tZANTFamilyChannel::_installISR() { _reserveISRs(nullptr); }

void tZANTFamilyChannel::_reserveISRs(i32* status)
{
   auto const reserve = [this, status](void*& handle, tBusResolverFunction primary, tBusResolverFunction secondary) {
      if (!handle)
         handle = iBus_reserveInterruptResources(_bus, kAskedFirst, kFirstLine, primary, this, secondary, this, status);
   };

   // The channel of a simulated device has no registers, and so no interrupt that could end its transfer.
   u32 const mask = _valueOf(kDMAAttrInterruptMask);
   if (_channelSpace && (mask & kChipInterruptBits))
      reserve(_chipInterrupt.handle, _staticMiniZANTisr, _staticSecondaryMiniZANTisr);
   if (_hasELC && (mask & nDMAInterrupt::kELC)) reserve(_elcInterrupt.handle, _staticELCisr, _staticSecondaryELCisr);
   if (_hasDAR && (mask & nDMAInterrupt::kDAR)) reserve(_darInterrupt, _staticDARISR, nullptr);
}

void tZANTFamilyChannel::_removeISR()
{
   if (!_chipInterrupt.handle && !_elcInterrupt.handle && !_darInterrupt) return;

   _waitForInterruptIdle(kRemovalTimeoutMs);
   for (void** handle : {&_chipInterrupt.handle, &_elcInterrupt.handle, &_darInterrupt})
      _bus->relinquishInterruptResources(*handle, nullptr);
}

/// While the secondary handler is at work the master enable is its to restore.
void tZANTFamilyChannel::_enableInterrupts(i32*)
{
   _isStarting = false;
   if (_isTransferActive && (_words.control & kMaster) && !_chipInterrupt.busy) _write32(kControl, _words.control);
}

bool tZANTFamilyChannel::_canInterruptOnCompletion() const
{
   return _chipInterrupt.handle && (_words.control & kComplete);
}

bool tZANTFamilyChannel::_isInOwnHandler() const
{
   u32 const thread = tThreadUtility::getCurrentThreadId();
   return thread == _chipInterrupt.thread || thread == _elcInterrupt.thread;
}

/// The time limit, which is none for 0, is for the transfer's last interrupt to come. A handler is always waited for,
/// unless it would run on the caller's thread.
void tZANTFamilyChannel::_waitForInterruptIdle(u32 timeoutMs)
{
   auto const isIdle = [this] { return !_isTransferActive && !_isHandlerBusy(); };
   if (isIdle() || _servesOwnInterrupts()) return;

   tStatus clock;
   tTimerTimeout<tTimerTimebaseEfficient, tTimerTimeWasterSpin> limit{timeoutMs, kTimerMilliseconds, true, clock};
   for (; !isIdle(); tThreadUtility::yield()) {
      if (timeoutMs == 0 || !limit.isTimeout(clock)) continue;
      if (!_isHandlerBusy()) return;

      limit.reset();
      limit.start(clock);
   }
}

tBusInterruptStatusCode tZANTFamilyChannel::_actualMiniZANTisr()
{
   if (!(_read32(kStatus) & _words.control & kMaster)) return kBusInterruptNotMine;

   _write16(kControl, upperHalf(disable(kMaster)));
   _chipInterrupt.busy = true;
   return kBusInterruptClaimed;
}

tBusInterruptStatusCode tZANTFamilyChannel::_actualSecondaryMiniZANTisr()
{
   u32 const causes = _read32(kStatus) & (_words.control | nChannelError::kAll);
   tSecondaryHandlerScope const scope{*this, _chipInterrupt};
   bool const wasInbound = _isInbound();

   // The samples are counted first: a lap that ended just before the pause position is known only from its event,
   // and a completion observer may start the next transfer. So the ELC's handler is let finish the events it has
   // taken, unless the client's lock keeps it out, and those still waiting for it are counted here.
   bool const countsByELC = (causes & kComplete) && _hasELC && (_valueOf(kDMAAttrInterruptMask) & nDMAInterrupt::kELC);
   if (countsByELC) _letELCHandlerFinish();
   bool const hasELCEvent = countsByELC && ((_readEventStatus(_elc) | _latchedELCBits) & _elc.eventBits);

   // No event need follow the last samples that were asked for, so the end reports what is left of them.
   bool const endsWithSamples = (causes & kComplete) && !_observersOf(kDMAObserveSampleTransferred).empty();
   bool const hasEvent = (causes & kLink) || hasELCEvent;
   if (causes & kLink) _write16(kCommand, nChannelCommand::kClearLink);
   tSampleRange samples;
   if (hasEvent || endsWithSamples) samples = _takeUnreportedSamples(hasEvent);

   if (causes & kBoundary) _write16(kCommand, nChannelCommand::kClearBoundary);
   if (causes & kPause) _servicePause();
   if (causes & kComplete) _serviceTransferComplete();
   if (causes & kComplete) _notifyTransferCompleteObservers();
   if (hasEvent || endsWithSamples) _notifySampleTransferredObservers(samples.previous, samples.current);
   if (causes & nChannelError::kOccurred) _reportErrors(causes, wasInbound);

   _chipInterrupt.busy = false;
   if (_isTransferActive && !_isStarting) _write16(kControl, upperHalf(kMaster));
   return kBusInterruptClaimed;
}

/// In a ring the chip stops at the pause position on every lap, of which only one holds the sample.
void tZANTFamilyChannel::_servicePause()
{
   _write16(kControl, upperHalf(disable(kPause)));
   _words.control = withCause(_words.control, kPause, false);

   // The MAR says nothing of laps. One that ended just before the pause position is counted by the ELC's handler, which
   // is let finish first unless the client's lock keeps it out.
   bool const countsLapsByELC = _isRing() && _valueOf(kDMAAttrSnapshotMethod) == kDMASnapshotMAR;
   if (countsLapsByELC) _letELCHandlerFinish();
   u64 const sample = _valueOf(kDMAAttrPauseAtSample);
   u64 const total = _getTotalAtPause(sample);
   u64 bytesToPause = _convertSamplesToBytes(sample);
   if (u32 const width = _valueOf(kDMAAttrMemoryWidth)) bytesToPause.low -= bytesToPause.low % width;

   bool const isAtPause = sample > _totalAtPauseCheck && bytesToPause <= _convertSamplesToBytes(total);
   _totalAtPauseCheck = total;
   if (!isAtPause) return _rearmPause();

   control(kDMAPause, nullptr);
   _notifyPauseObservers(sample);
}

void tZANTFamilyChannel::_letELCHandlerFinish() const
{
   while (_elcInterrupt.busy && !_usesSecondaryISRLock) tThreadUtility::yield();
}

/// Writing the position lets a stalled chip go on.
void tZANTFamilyChannel::_rearmPause()
{
   _write32(kPausePosition, _getPausePosition());
   _words.control = withCause(_words.control, kPause, true);
   _write32(kControl, _words.control & ~kMaster);
}

/// It is one step, so that whoever sees the channel inactive can start it again.
void tZANTFamilyChannel::_serviceTransferComplete()
{
   _registerDump();
   tAtomicCall finish{[this] {
      _isCompleting = true;
      control(kDMAStop, nullptr);
      _isCompleting = false;

      _write16(kCommand, nChannelCommand::kClearComplete);
      _isTransferActive = false;
      return kStatusSuccess;
   }};
   _bus->runAtomicOperation(finish, nullptr);
}

void tZANTFamilyChannel::_reportErrors(u32 chipStatus, bool isInbound)
{
   _registerDump();
   if (chipStatus & nChannelError::kFIFO)
      _notifyErrorObservers(isInbound ? kStatusDMAInputError : kStatusDMAOutputError);
   if (chipStatus & nChannelError::kMemorySide) _notifyErrorObservers(kStatusDMAMemoryError);
   if (chipStatus & nChannelError::kDeviceSide) _notifyErrorObservers(kStatusDMADeviceError);
}

tBusInterruptStatusCode tZANTFamilyChannel::_actualELCisr()
{
   if (!_hasELC || !(_valueOf(kDMAAttrInterruptMask) & nDMAInterrupt::kELC)) return kBusInterruptNotMine;

   u32 const bits = _readEventStatus(_elc);
   if (!(bits & _elc.eventBits)) return kBusInterruptNotMine;

   _latchedELCBits |= bits & (_elc.eventBits | _elc.errorBits);
   _clearELCInterrupt();
   _elcInterrupt.busy = true;
   return kBusInterruptClaimed;
}

tBusInterruptStatusCode tZANTFamilyChannel::_serviceELCinterrupts()
{
   tSecondaryHandlerScope const scope{*this, _elcInterrupt};
   while (u32 const bits = _latchedELCBits.exchange(0)) {
      if (bits & _elc.errorBits) _notifyErrorObservers(kStatusELCOverrun);
      if (bits & _elc.eventBits) {
         auto const [previous, current] = _takeUnreportedSamples(true);
         _notifySampleTransferredObservers(previous, current);
      }
   }
   _elcInterrupt.busy = false;
   return kBusInterruptClaimed;
}

/// It comes twice in each wrap of the DAR, so that no wrap passes unseen. It says nothing about the MAR's laps.
tBusInterruptStatusCode tZANTFamilyChannel::_actualDARISR()
{
   if (!(_readEventStatus(_dar) & _dar.eventBits)) return kBusInterruptNotMine;

   u64 total = _performDARsnapshot();
   if (_isRing() && _valueOf(kDMAAttrSnapshotMethod) == kDMASnapshotDAR)
      tAtomicAdjustForRollover{*this, _lastReportedTotal, total}.run();
   _clearDARInterrupt();
   return kBusInterruptClaimed;
}

void tZANTFamilyChannel::_notifySampleTransferredObservers(u64 previous, u64 current)
{
   for (auto const& entry : _observersOf(kDMAObserveSampleTransferred)) {
      auto const notify = [&](u64 sample) { entry.sampleObserver->observeDMASampleTransferred(*this, sample); };
      if (previous < entry.sample && entry.sample <= current) notify(entry.sample);
      if (entry.everyN == 0) continue;

      std::uint64_t const first = previous + 1;
      std::uint64_t const remainder = first % entry.everyN;
      std::uint64_t sample = first - remainder + entry.phase + (remainder > entry.phase ? entry.everyN : 0);
      for (; sample <= current; sample += entry.everyN) notify(sample);
   }
}
