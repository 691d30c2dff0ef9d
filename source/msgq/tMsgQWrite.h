#pragma once

#include "msgq/tMsgQBuffer.h"
#include "sync/tOpenSync.h"

#include <qvzor/core/tList.h>
#include <qvzor/memory.h>

/// Each writer has an interrupt-level lock of its own, which on one processor keeps out every other writer too.
class tMsgQWrite final : public iMsgQWrite, public tListLink {
public:
   tMsgQWrite(tMsgQBoundaryHandle const& handle, i32* status);
   ~tMsgQWrite() override;

   u32 write(void const* data, u32 size, u32 timeoutMs, tMsgQStatusSetting setting, u32* bytesWritten,
             i32* status) override;
   void setEof() override;

   void getSpaceInfo(u32* usedBytes, u32* freeBytes, u32* usedPercent, u32* freePercent, i32*) const override
   {
      _buffer->getSpaceInfo(usedBytes, freeBytes, usedPercent, freePercent);
   }

private:
   bool _hasRoom(tScopedLock<iSync> const& held, u32 size) const
   {
      return held.isHeld() && !_buffer->hasEnded() && tMsgQBuffer::fits(size, _buffer->freeSpace());
   }

   /// Returns the bits that only this call shows.
   u32 _awaitRoom(tScopedLock<iSync>& held, u32 size, u32 timeoutMs, tMsgQStatusSetting setting, tStatus& status);

   tMemBlockReferenceBase _block;
   tMsgQBuffer* _buffer = nullptr;
   tOpenSync _dataEvent;
   tOpenSync _spaceEvent;
   tOpenSync _lock;
};
