/*
 * Waits on an event through a local status where a timeout and a failure need different treatment,
 * then hands the caller's status what applies.
 */
#include "thread/awaitRelease.h"

#include <qvzor/thread.h>

#include <algorithm>

bool awaitRelease(iSync& event, u32 timeoutMs, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return false;

   tStatus waited;
   if (event.acquire(timeoutMs, waited)) return true;

   // After a failure, 5000 ms asked gives a sleep of 100 ms, and 30 ms asked gives 30.
   if (waited.code() != kStatusTimeout) tThreadUtility::sleep(std::min(timeoutMs, kReleasePassMs));
   return status.set(waited.code(), false);
}

bool awaitReleaseOrPass(iSync& event, u32 timeoutMs, i32* callerStatus)
{
   if (timeoutMs != kWaitForever) return event.acquire(timeoutMs, callerStatus);

   tStatus status{callerStatus};
   if (status.failed()) return false;

   tStatus waited;
   if (event.acquire(kReleasePassMs, waited)) return true;
   if (waited.code() != kStatusTimeout) status.set(waited.code());
   return false;
}
