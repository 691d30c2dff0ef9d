#pragma once

#include <qvzor/core/busHeap.h>

class iSync;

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

   /// Waits without limit.
   void acquire();
   void release();

   iSync* _getSync() const { return _sync; }

private:
   iSync* _sync = nullptr;
};
