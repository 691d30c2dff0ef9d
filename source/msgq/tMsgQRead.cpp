#include "msgq/tMsgQBuffer.h"
#include "sync/tOpenSync.h"
#include "thread/awaitRelease.h"

#include <qvzor/memory.h>

#include <limits>

namespace {

class tMsgQRead final : public iMsgQRead {
public:
   tMsgQRead(tMsgQReadFactory::tParam const& param, i32* status);
   ~tMsgQRead() override { _block.free(nullptr); }

   u32 read(void* buffer, u32 bufferSize, u32 timeoutMs, tMsgQStatusSetting setting, u32* bytesRead,
            i32* status) override;
   tMsgQBoundaryHandle getBoundaryHandle(i32* status) override;

   void getSpaceInfo(u32* usedBytes, u32* freeBytes, u32* usedPercent, u32* freePercent, i32*) const override
   {
      _buffer->getSpaceInfo(usedBytes, freeBytes, usedPercent, freePercent);
   }

private:
   /// These return the bits that only this call shows.
   u32 _awaitMessage(tScopedLock<iSync>& held, u32 timeoutMs, tMsgQStatusSetting setting, tStatus& status);
   u32 _takeMessage(void* buffer, u32 bufferSize, u32* bytesRead, tStatus& status);

   tMemBlockReferenceBase _block;
   u32 _tag;
   tMsgQBuffer* _buffer = nullptr;
   tOpenSync _mutex;
   tOpenSync _dataEvent;
   tOpenSync _spaceEvent;
};

tMsgQBoundaryHandle::tEventToken tokenOf(iSync* event, i32* status)
{
   auto const token = event->get(iSync::kKernelToken, status);
   return {u32(token.object), token.flags};
}

tMsgQRead::tMsgQRead(tMsgQReadFactory::tParam const& param, i32* status)
   : _tag{param.tag}, _mutex{{.species = iSync::kMutex}, status}, _dataEvent{{.species = iSync::kEventAuto,
                                                                              .flags = kMsgQEventFlags},
                                                                             status},
     _spaceEvent{{.species = iSync::kEventAuto, .flags = kMsgQEventFlags}, status}
{
   u32 const blockSize = u32(tMsgQBuffer::blockSizeFor(param.bufferSize));
   _block.allocate(blockSize, status, kMemNonPaged);
   if (void* memory = _block.getPointer(status)) _buffer = new (memory) tMsgQBuffer{blockSize};
}

u32 tMsgQRead::read(void* buffer, u32 bufferSize, u32 timeoutMs, tMsgQStatusSetting setting, u32* bytesRead,
                    i32* callerStatus)
{
   tStatus status{callerStatus};
   if (bytesRead) *bytesRead = 0;

   tScopedLock held{_mutex};
   u32 ownBits = status.failed() ? 0 : _awaitMessage(held, timeoutMs, setting, status);
   if (status.succeeded() && ownBits != kMsgQEndOfData) ownBits = _takeMessage(buffer, bufferSize, bytesRead, status);
   return (_buffer->storedBits() & ~kMsgQEndOfData) | ownBits;
}

u32 tMsgQRead::_awaitMessage(tScopedLock<iSync>& held, u32 timeoutMs, tMsgQStatusSetting setting, tStatus& status)
{
   while (held.isHeld()) {
      // In this order: a last message may come in, together with the end, between the two tests.
      bool const hasEnded = _buffer->hasEnded();
      if (!_buffer->isEmpty()) return 0;

      if (hasEnded) {
         _dataEvent->release(); // For the other waiting readers.
         return kMsgQEndOfData;
      }
      if (timeoutMs == kNoWait) {
         if (setting == kMsgQStoreStatus) _buffer->storeReaderBit(kMsgQUnderflow);
         return status.set(kStatusMsgQEmpty, kMsgQUnderflow);
      }

      held.release();
      if (!awaitReleaseOrPass(*_dataEvent, timeoutMs, status) && status.failed()) return 0;
      held.acquire();
   }
   return status.set(kStatusOSError, 0);
}

u32 tMsgQRead::_takeMessage(void* buffer, u32 bufferSize, u32* bytesRead, tStatus& status)
{
   u32 const size = _buffer->nextSize();
   if (bytesRead) *bytesRead = size;
   if (size > bufferSize) {
      _dataEvent->release(); // Another reader may have room for it.
      return status.set(kStatusBufferTooSmall, kMsgQMessageTooLarge);
   }

   _buffer->pop(buffer);
   if (!_buffer->isEmpty() || _buffer->hasEnded()) _dataEvent->release();
   _spaceEvent->release();
   return 0;
}

tMsgQBoundaryHandle tMsgQRead::getBoundaryHandle(i32* status)
{
   if (tStatus{status}.failed()) return {};

   return {
      .tag = _tag,
      .bufferAddress = reinterpret_cast<uptr>(_buffer),
      .bufferSize = _block.getBlockSize(status),
      .dataEvent = tokenOf(_dataEvent, status),
      .spaceEvent = tokenOf(_spaceEvent, status),
   };
}

} // namespace

iMsgQRead* tMsgQReadFactory::create(tParam const& param, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (param.reserved1 || param.reserved2) status.set(kStatusNotSupported);
   if (tMsgQBuffer::blockSizeFor(param.bufferSize) > std::numeric_limits<u32>::max()) status.set(kStatusBadSize);
   if (status.failed()) return nullptr;

   tOwned<tMsgQRead> reader{new tMsgQRead{param, status}};
   if (!reader) status.set(kStatusMemoryFull);
   return status.failed() ? nullptr : reader.release();
}

void tMsgQReadFactory::destroy(iMsgQRead* reader, i32*) { delete reader; }
