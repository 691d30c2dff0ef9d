#pragma once

#include <qvzor/sync.h>

/// Lets go, until the end of the scope, of a lock that a caller further up holds. Like `tScopedLock`, it ignores a
/// null lock.
class [[nodiscard]] tScopedUnlock {
public:
   explicit tScopedUnlock(iSync* lock) : _lock{lock}
   {
      if (_lock) _lock->release();
   }

   ~tScopedUnlock()
   {
      if (_lock) _lock->acquire(kWaitForever);
   }

   tScopedUnlock(tScopedUnlock const&) = delete;
   tScopedUnlock& operator=(tScopedUnlock const&) = delete;

private:
   iSync* _lock;
};
