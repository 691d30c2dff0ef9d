#include "msgq/tMsgQWrite.h"

#include "thread/awaitRelease.h"

namespace {

iSync::tParam eventOf(tMsgQBoundaryHandle::tEventToken token)
{
   return {
      .species = iSync::kEventAuto, .flags = kMsgQEventFlags | kSyncImported, .token = {token.object, token.flags}};
}

} // namespace

tMsgQWrite::tMsgQWrite(tMsgQBoundaryHandle const& handle, i32* status)
   : _dataEvent{eventOf(handle.dataEvent), status}, _spaceEvent{eventOf(handle.spaceEvent), status},
     _lock{{.species = iSync::kIsrLock, .flags = kSyncInterruptSafe}, status}
{
   _block.assignExternalPointer(handle.bufferSize, reinterpret_cast<void*>(uptr(handle.bufferAddress)), status);
   _block.lockBlock(status);
   _buffer = static_cast<tMsgQBuffer*>(_block.getPageLockedPointer(status));
}

tMsgQWrite::~tMsgQWrite()
{
   if (_buffer) _block.unlockBlock(nullptr);
   _block.unassignExternalPointer(nullptr);
}

u32 tMsgQWrite::write(void const* data, u32 size, u32 timeoutMs, tMsgQStatusSetting setting, u32* bytesWritten,
                      i32* callerStatus)
{
   tStatus status{callerStatus};
   if (bytesWritten) *bytesWritten = 0;
   if (status.failed()) return _buffer->storedBits();

   tScopedLock held{_lock};
   u32 const ownBits = _hasRoom(held, size) ? 0 : _awaitRoom(held, size, timeoutMs, setting, status);
   if (status.succeeded()) {
      _buffer->push(data, size);
      if (bytesWritten) *bytesWritten = size;
      _dataEvent->release();
      if (_buffer->freeSpace() > 0) _spaceEvent->release(); // For the next waiting writer.
   }
   return _buffer->storedBits() | ownBits;
}

u32 tMsgQWrite::_awaitRoom(tScopedLock<iSync>& held, u32 size, u32 timeoutMs, tMsgQStatusSetting setting,
                           tStatus& status)
{
   bool const isHopeless = !tMsgQBuffer::fits(size, _buffer->capacity());
   bool tookSignal = false;
   while (held.isHeld()) {
      if (_buffer->hasEnded()) {
         status.set(kStatusMsgQFull);
         break;
      }
      if (tMsgQBuffer::fits(size, _buffer->freeSpace())) return 0;

      if (timeoutMs == kNoWait || (isHopeless && timeoutMs == kWaitForever)) {
         if (setting == kMsgQStoreStatus) _buffer->storeWriterBit(kMsgQOverflow);
         return status.set(kStatusMsgQFull, kMsgQOverflow);
      }

      held.release();
      bool const released = awaitReleaseOrPass(*_spaceEvent, timeoutMs, status);
      if (status.failed()) break;
      tookSignal = tookSignal || released;
      held.acquire();
   }

   // The signal may have been the last, and other writers wait for it: to write, or to learn of the end.
   if (tookSignal) _spaceEvent->release();

   // Unless there is an error already, the lock could not be had.
   return status.set(kStatusOSError, 0);
}

void tMsgQWrite::setEof()
{
   tScopedLock held{_lock};
   _buffer->storeWriterBit(kMsgQEndOfData);
   _dataEvent->release();
}
