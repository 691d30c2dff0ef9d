#pragma once

#include <qvzor/core/busHeap.h>
#include <qvzor/sync.h>

/// A mutex on the bus manager's heap, which its owner may take again. Threads only.
class tLock : public tBusUnregisteredBaseClass {
public:
   /// A lock whose construction leaves the status negative must not be acquired.
   explicit tLock(i32* status);
   ~tLock() override;
   tLock(tLock const&) = delete;
   tLock& operator=(tLock const&) = delete;

   /// A lock that is ready for use, or null with a negative status.
   static tLock* create(i32* status);

   /// Waits without limit. False when the take failed, and the lock is not held.
   bool acquire();
   void release();

   iSync* _getSync() const { return _sync; }

private:
   iSync* _sync = nullptr;
};

/// Holds a `tLock` as `tScopedLock<iSync>` holds its mutex, and tells in the same ways whether it does.
template <>
class [[nodiscard]] tScopedLock<tLock> : public tScopedLock<iSync> {
public:
   explicit tScopedLock(tLock& lock) : tScopedLock<iSync>{lock._getSync()} {}
   tScopedLock(tLock& lock, tStatus& status) : tScopedLock<iSync>{lock._getSync(), status} {}
   tScopedLock(tLock& lock, tUntilHeld untilHeld) : tScopedLock<iSync>{lock._getSync(), untilHeld} {}
};

tScopedLock(tLock&, tStatus&)->tScopedLock<tLock>;
tScopedLock(tLock&, tUntilHeld)->tScopedLock<tLock>;
