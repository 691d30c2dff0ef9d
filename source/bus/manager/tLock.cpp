/*
 * Wraps a recursive mutex whose creation can fail, so `create` hands out a lock only once its sync
 * object has been opened as well.
 */
#include <qvzor/core/tLock.h>

#include <qvzor/status.h>
#include <qvzor/sync.h>

tLock::tLock(i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.succeeded()) _sync = syncOpen({.species = iSync::kMutex, .flags = kSyncRecursive}, status);
}

tLock::~tLock() { syncClose(_sync); }

tLock* tLock::create(i32* callerStatus)
{
   tStatus status{callerStatus};
   auto* const lock = new tLock{status};
   if (!lock) return status.set(kStatusMemoryFull, nullptr);
   if (status.succeeded()) return lock;

   // Also reached when the caller's status had failed beforehand; the constructor then opened no
   // mutex.
   delete lock;
   return nullptr;
}

bool tLock::acquire() { return _sync->acquire(kWaitForever) != 0; }

void tLock::release() { _sync->release(); }
