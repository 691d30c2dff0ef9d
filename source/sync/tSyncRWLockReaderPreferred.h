#pragma once

#include "sync/tOpenSync.h"
#include "sync/tSyncBase.h"

/// A writer holds the gate alone; the first reader holds it for all readers, and the last one gives it up.
class tSyncRWLockReaderPreferred final : public tSyncBase {
public:
   tSyncRWLockReaderPreferred(tParam const& param, i32* status);

   u32 acquire(u32 timeoutMs, i32* status) override;
   u32 acquire(tAcquireAttr attribute, u32 timeoutMs, i32* status) override;
   void release(i32* status) override;

private:
   enum class tMode : u32 { kExclusive, kShared, kNotHeld };

   static constexpr i32 kGateFree = -1;

   u32 _acquireShared(u32 timeoutMs, i32* status);
   bool _enterGate(tMode mode, u32 timeoutMs, i32* status);
   void _leaveGate();

   tOpenSync _gateEvent;
   tOpenSync _readerMutex;
   u32 _readerCount = 0;                   ///< Under `_readerMutex`.
   tSyncAtomicI32 _gateCounter{kGateFree}; ///< While the gate is held, the number of tasks that wait for it.
   tMode _mode = tMode::kNotHeld;          ///< Changed only by the holder of the gate.
};

iSync* syncBuilderFtSyncRWLockReaderPreferred(iSync::tParam const& param, i32* status);
