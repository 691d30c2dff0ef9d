#pragma once

#include <qvzor/sync.h>

#include <vx/semaphores.h>

/// One VxWorks semaphore, private or shared by name, with the module's timeouts and status rules.
class tOSSemaphore {
public:
   tOSSemaphore() = default;
   ~tOSSemaphore();
   tOSSemaphore(tOSSemaphore const&) = delete;
   tOSSemaphore& operator=(tOSSemaphore const&) = delete;

   /// `type` is one of `nVx::kSemType...`. Without a name the semaphore is private.
   void open(int type, u32 initialState, char const* name, i32* status);
   bool isOpen() const { return _id != nullptr; }

   bool take(u32 timeoutMs, i32* status = nullptr)
   {
      if (status && *status < 0) return false;
      return nVx::semTake(_id, timeoutMs == kWaitForever ? nVx::kTicksForever : _ticksOf(timeoutMs)) == nVx::kOk ||
             (status && _reportFailedTake(status));
   }

   void give(i32* status = nullptr)
   {
      if (status && *status < 0) return;
      if (nVx::semGive(_id) != nVx::kOk && status) *status = kStatusOSError;
   }

   /// Empties a binary semaphore, which may be empty already.
   void clear(i32* status = nullptr);

   void wakeAll() { nVx::semFlush(_id); }

   /// The name that `param` asks for, or null for a private object. kStatusInvalidObject when it lacks the name.
   static char const* nameIn(iSync::tParam const& param, i32* status);

private:
   static int _ticksOf(u32 timeoutMs);
   static bool _reportFailedTake(i32* status);

   nVx::tSemaphoreId _id = nullptr;
   bool _isNamed = false;
};
