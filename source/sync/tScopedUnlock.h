#pragma once

#include <qvzor/sync.h>

/// Lets go, until the end of the scope, of a lock that a caller further up holds.
class [[nodiscard]] tScopedUnlock {
public:
   explicit tScopedUnlock(iSync* lock) : _lock{lock} { _lock->release(); }
   ~tScopedUnlock() { _lock->acquire(kWaitForever); }
   tScopedUnlock(tScopedUnlock const&) = delete;
   tScopedUnlock& operator=(tScopedUnlock const&) = delete;

private:
   iSync* _lock;
};
