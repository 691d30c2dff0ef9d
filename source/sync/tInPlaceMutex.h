#pragma once

#include <qvzor/sync.h>

/// A mutex that lives in its owner's storage, for the services that need a lock before any heap exists. It can be a
/// constant-initialised static, and `tScopedLock` takes it. While it is closed, locking does nothing.
class tInPlaceMutex {
public:
   constexpr tInPlaceMutex() = default;
   tInPlaceMutex(tInPlaceMutex const&) = delete;
   tInPlaceMutex& operator=(tInPlaceMutex const&) = delete;

   /// Builds the mutex, a named one when there is a name, and returns the status. A failure leaves it closed.
   i32 open(char const* name = nullptr);
   void close();
   bool isOpen() const { return _mutex != nullptr; }

   void acquire();
   void release();

private:
   iSync* _mutex = nullptr;
   uptr _memory[5]{};
};
