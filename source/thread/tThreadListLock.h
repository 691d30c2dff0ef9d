#pragma once

#include "sync/tOpenSync.h"

#include <qvzor/atomic.h>
#include <qvzor/thread.h>

/// A lock that its owner may take again, and that reaches the operating system only when it is contended.
class tThreadListLock {
public:
   explicit tThreadListLock(i32* status) : _handOver{{.species = iSync::kSemaphore, .maximumCount = 1}, status} {}

   /// Runs `work` under the lock and returns the status of the wait. After a failed wait `work` does not run.
   i32 run(std::invocable auto work)
   {
      tStatus status;
      if (_acquire(status)) {
         work();
         _release();
      }
      return status.code();
   }

private:
   static constexpr u32 kNobody = 0;

   bool _acquire(i32* status)
   {
      u32 const caller = tThreadUtility::getCurrentThreadId();
      if (_owner != caller && _contenders++ != 0 && !_handOver->acquire(kWaitForever, status)) return false;

      _owner = caller;
      ++_depth;
      return true;
   }

   void _release()
   {
      if (_depth-- != 1) return;

      _owner = kNobody;
      if (_contenders-- != 1) _handOver->release();
   }

   tOpenSync _handOver;
   tSyncAtomicU32 _contenders{0}; ///< The owner and the tasks that wait.
   tSyncAtomicU32 _depth{0};
   tSyncAtomicU32 _owner{kNobody};
};
