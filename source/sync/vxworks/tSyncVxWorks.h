// The species that stand directly on VxWorks.
#pragma once

#include "sync/tSyncBase.h"
#include "sync/vxworks/tOSSemaphore.h"

#include <atomic>

/// The base of the species that are one semaphore.
class tSyncVxWorksSingle : public tSyncBase {
public:
   u32 acquire(u32 timeoutMs, i32* status) override { return _semaphore.take(timeoutMs, status); }
   void release(i32* status) override { _semaphore.give(status); }
   tKernelToken get(tAttributeKernelToken, i32* status) final { return _kernelToken(status); }

protected:
   tSyncVxWorksSingle(tParam const& param, int type, u32 initialState, i32* status);

   tOSSemaphore _semaphore;
};

class tSyncVxWorksMutex final : public tSyncVxWorksSingle {
public:
   tSyncVxWorksMutex(tParam const& param, i32* status) : tSyncVxWorksSingle{param, nVx::kSemTypeMutex, 0, status} {}
};

class tSyncVxWorksSemaphore final : public tSyncVxWorksSingle {
public:
   tSyncVxWorksSemaphore(tParam const& param, i32* status);

   u32 acquire(tAcquireAttr attribute, u32 timeoutMs, i32* status) override;
};

/// A release that finds the event set, with nobody taking it, would change nothing and makes no call. Only a private
/// event sees every take of its semaphore, so a named one always gives.
class tSyncVxWorksEventAuto final : public tSyncVxWorksSingle {
public:
   tSyncVxWorksEventAuto(tParam const& param, i32* status);

   using tSyncVxWorksSingle::release;
   u32 acquire(u32 timeoutMs, i32* status) override;
   u32 acquire(tAcquireAttr attribute, u32 timeoutMs, i32* status) override;
   void release(i32* status) override;
   void set(tAttribute attribute, u32 value, i32* status) override;

private:
   [[gnu::noinline]] void _give(i32* status);

   /// Brackets a take, which spoils what the releases in progress learn.
   void _beginTake();
   void _endTake();

   /// Tasks and handlers change this word only by atomic steps, since any of them may release at any time.
   std::atomic<u32> _knowledge{0};
   bool const _seesEveryTake;
};

class tSyncVxWorksEventGate final : public tSyncBase {
public:
   tSyncVxWorksEventGate(tParam const& param, i32* status);

   u32 acquire(u32 timeoutMs, i32* status) override;
   u32 acquire(tAcquireAttr attribute, u32 timeoutMs, i32* status) override;
   void release(i32* status) override;
   tKernelToken get(tAttributeKernelToken, i32* status) override { return _kernelToken(status); }
   void set(tAttribute attribute, u32 value, i32* status) override;

private:
   void _openNamed(char const* name, tStatus& status);

   /// These need `_mutex`.
   bool _isOpen();
   void _setOpen(bool open);

   /// A named gate keeps its state in this semaphore, where all its holders see it; a private one in `_privateFlag`.
   tOSSemaphore _sharedFlag;
   bool _privateFlag;
   tOSSemaphore _waiters; ///< Never given, only flushed.
   tOSSemaphore _mutex;
};

class tSyncVxWorksIsrLock final : public tSyncBase {
public:
   explicit tSyncVxWorksIsrLock(tParam const& param) : tSyncBase{param} {}

   u32 acquire(u32 timeoutMs, i32* status) override;
   void release(i32* status) override;

private:
   int _interruptKey = 0;
   bool _heldAtInterruptLevel = false;
};
