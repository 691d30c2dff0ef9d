#pragma once

#include <qvzor/sync.h>

/// Lets go, until the end of the scope, of a lock that a caller further up holds. Like `tScopedLock`, it ignores a
/// null lock. The caller goes on as the holder, so a take at the end that fails is tried again until it holds the lock.
class [[nodiscard]] tScopedUnlock {
public:
   explicit tScopedUnlock(iSync* lock) : _lock{lock}
   {
      if (_lock) _lock->release();
   }

   ~tScopedUnlock()
   {
      while (_lock && !_lock->acquire(kWaitForever)) {
      }
   }

   tScopedUnlock(tScopedUnlock const&) = delete;
   tScopedUnlock& operator=(tScopedUnlock const&) = delete;

private:
   iSync* _lock;
};
