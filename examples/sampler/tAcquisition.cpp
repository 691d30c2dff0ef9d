#include "tAcquisition.h"

#include <qvzor/byteOrder.h>

namespace {

/// The test signal counts up from 0, in samples of two bytes, low byte first.
constexpr u32 kSampleBytes = 2;

constexpr u32 kChunkSamples = 1000, kRingChunks = 8, kRingSamples = kRingChunks * kChunkSamples;
constexpr u32 kChunkTimeoutMs = 1000;

/// The chip fills one chunk while the thread reads another. The queue has room for the positions of the rest, so it
/// overflows when the ring does.
constexpr u32 kMessageBytes = sizeof(u32) + sizeof(u64), kQueueBytes = (kRingChunks - 2) * kMessageBytes;

} // namespace

tAcquisition::tAcquisition(u32 samples, tStatus& status) : _samples{samples}
{
   status.set(_ring.allocateMemory(kRingSamples * kSampleBytes, kPIMMNonPaged));
   _reader = tMsgQReadFactory::create({.bufferSize = kQueueBytes}, status);
   if (_reader) _writer = tMsgQWriteFactory::create({.handle = _reader->getBoundaryHandle()}, status);
}

tAcquisition::~tAcquisition()
{
   tThreadControllerFactory::destroy(_thread);
   tMsgQWriteFactory::destroy(_writer);
   tMsgQReadFactory::destroy(_reader);
   _ring.freeMemory();
}

void tAcquisition::start(iDMAChannel& channel, tStatus& status)
{
   channel.set(kDMAAttrBytesPerSample, kSampleBytes, status);
   channel.set(kDMAAttrRingMode, kDMATrue, status);
   channel.set(kDMAAttrBufferDestination, _ring, status);
   channel.addObserver(tDMAObserverSpecification::forEveryN(*this, kChunkSamples), status);
   channel.addObserver(tDMAObserverSpecification::forErrors(*this), status);
   _thread = tThreadControllerFactory::create({.thread = this, .priority = iThreadController::kPriorityHigh}, status);
   channel.control(kDMAStart, status);
   if (status.failed()) end(status.code());
}

u32 tAcquisition::wait(tStatus& status)
{
   // The join has no status, since the thread must be waited for after a failure too.
   if (_thread) status.set(i32(_thread->join()));
   return _checked;
}

void tAcquisition::end(i32 reason)
{
   if (_reasonToEnd == kStatusSuccess) _reasonToEnd = reason;
   if (_writer) _writer->setEof();
}

/// Runs on the channel's secondary-interrupt thread, which is more urgent than any of the driver's: keep it short.
void tAcquisition::observeDMASampleTransferred(iDMAChannel&, u64 sample)
{
   tStatus status;
   _writer->write(&sample, sizeof sample, kNoWait, kMsgQDoNotStoreStatus, nullptr, status);
   if (status.failed()) end(kStatusOverflow);
}

u32 tAcquisition::threadMain(iThreadController*)
{
   tStatus status;
   while (_checked < _samples && status.succeeded()) {
      u64 position;
      _reader->read(&position, sizeof position, kChunkTimeoutMs, kMsgQDoNotStoreStatus, nullptr, status);
      status.set(_reasonToEnd);
      _checkUpTo(position, status);
   }
   return u32(status.code());
}

void tAcquisition::_checkUpTo(u64 position, tStatus& status)
{
   auto const* const ring = reinterpret_cast<u8 const*>(_ring.getPointer());
   for (; status.succeeded() && _checked < position && _checked < _samples; ++_checked) {
      u8 const* const sample = ring + _checked % kRingSamples * kSampleBytes;
      if (loadLittleEndian<u16>(sample) == u16(_checked)) continue;

      // A sample that the chip has overwritten is the overflow's fault, not the signal's.
      return status.set(mergeStatus(_reasonToEnd, kStatusNoMatch));
   }
}
