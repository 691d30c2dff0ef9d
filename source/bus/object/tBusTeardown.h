#pragma once

#include <qvzor/core/tLock.h>

class tBusShell;
class tDeviceInterrupt;

/// Holds the bus manager's lock while bus objects are torn down. Their interrupt lines leave the handler's sight at
/// once, but are deleted, which waits for the second resolvers that are running, only when the outermost teardown has
/// let go of the lock: those resolvers may want it. Until then the storage of one object that is destroyed lasts as a
/// shell, for the resolvers that still point at it. What has begun to end must end, so the lock is taken until held.
class [[nodiscard]] tBusTeardown {
public:
   tBusTeardown();
   ~tBusTeardown();
   tBusTeardown(tBusTeardown const&) = delete;
   tBusTeardown& operator=(tBusTeardown const&) = delete;

   /// Takes the line out of the handler's sight, and deletes it now or when the outermost teardown ends.
   static void retire(tDeviceInterrupt* line);

   /// For an object whose last reference has gone, which is no longer filed.
   void destroy(tBusShell* bus);

private:
   tScopedLock<tLock> _held;
   tDeviceInterrupt* _retired = nullptr;
   tDeviceInterrupt** _retiredEnd = &_retired;
   tBusShell* _kept = nullptr;
};
