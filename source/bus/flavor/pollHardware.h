#pragma once

#include <qvzor/thread.h>
#include <qvzor/timer.h>

/// Asks `isReady` until it agrees or the time is up, and lets other threads run in between. Returns its last answer.
template <typename tPredicate>
bool pollHardware(u32 timeoutMs, i32* callerStatus, tPredicate isReady)
{
   constexpr u32 kPauseMs = 1;

   tStatus status{callerStatus};
   tTimer<tTimerTimebaseEfficient> const timer{true, status};
   while (!isReady()) {
      if (timer.getElapsedTime(kTimerMilliseconds, status) >= timeoutMs || status.failed()) return isReady();
      tThreadUtility::sleep(kPauseMs);
   }
   return true;
}
