#pragma once

#include <qvzor/sync.h>

/// Holds the lock of a service that may have been stopped. The status is negative if, and only if, it is not held.
class [[nodiscard]] tServiceLock : public tScopedLock<iSync> {
public:
   tServiceLock(iSync* lock, tStatus& status) : tScopedLock{status.succeeded() ? lock : nullptr}
   {
      if (!isHeld()) status.set(lock ? kStatusOSError : kStatusNotAvailable);
   }
};
