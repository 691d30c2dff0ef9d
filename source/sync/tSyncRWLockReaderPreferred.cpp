#include "sync/tSyncRWLockReaderPreferred.h"

tSyncRWLockReaderPreferred::tSyncRWLockReaderPreferred(tParam const& param, i32* status)
   : tSyncBase{param}, _gateEvent{{.species = kEventAuto, .flags = param.flags & kSyncAnyMode}, status},
     _readerMutex{{.species = kMutex, .flags = param.flags & kSyncAnyMode}, status}
{}

u32 tSyncRWLockReaderPreferred::acquire(u32 timeoutMs, i32* status)
{
   return tStatus{status}.succeeded() && _enterGate(tMode::kExclusive, timeoutMs, status);
}

u32 tSyncRWLockReaderPreferred::acquire(tAcquireAttr attribute, u32 timeoutMs, i32* status)
{
   switch (attribute) {
   case kAcquireDefault:
   case kAcquireExclusive: return acquire(timeoutMs, status);
   case kAcquireShared: return _acquireShared(timeoutMs, status);
   default: return tSyncBase::acquire(attribute, timeoutMs, status);
   }
}

void tSyncRWLockReaderPreferred::release(i32* status)
{
   switch (_mode) {
   case tMode::kExclusive: return _leaveGate();
   case tMode::kNotHeld: return tStatus{status}.set(kStatusNotSupported);
   case tMode::kShared:
      tScopedLock held{_readerMutex};
      if (--_readerCount == 0) _leaveGate();
   }
}

u32 tSyncRWLockReaderPreferred::_acquireShared(u32 timeoutMs, i32* status)
{
   if (!_readerMutex->acquire(timeoutMs, status)) return 0;

   // A first reader that waits for a writer keeps the mutex, so the readers behind it queue there.
   bool const entered = _readerCount > 0 || _enterGate(tMode::kShared, timeoutMs, status);
   if (entered) ++_readerCount;
   _readerMutex->release();
   return entered;
}

bool tSyncRWLockReaderPreferred::_enterGate(tMode mode, u32 timeoutMs, i32* status)
{
   // A waiter that gives up leaves its count behind: taking it back would race with a holder that has already counted
   // it and is about to signal, and admit two. The signal meant for it admits the next to come instead.
   if (_gateCounter++ != kGateFree && !_gateEvent->acquire(timeoutMs, status)) return false;

   _mode = mode;
   return true;
}

void tSyncRWLockReaderPreferred::_leaveGate()
{
   _mode = tMode::kNotHeld;
   if (_gateCounter-- != 0) _gateEvent->release();
}

iSync* syncBuilderFtSyncRWLockReaderPreferred(iSync::tParam const& param, i32* status)
{
   return new tSyncRWLockReaderPreferred{param, status};
}
