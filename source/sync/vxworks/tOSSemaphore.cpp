#include "sync/vxworks/tOSSemaphore.h"

#include "sync/syncBuilders.h"

#include <vx/clock.h>

#include <algorithm>
#include <limits>

namespace {

constexpr u32 kNanosecondsPerMillisecond = 1'000'000;

/// 0 while unknown; a tick is then taken to be a millisecond.
u32 sNanosecondsPerClockTick = 0;

nVx::tSemaphoreId createPrivate(int type, int options, int initialState)
{
   switch (type) {
   case nVx::kSemTypeMutex: return nVx::semMCreate(options);
   case nVx::kSemTypeCounting: return nVx::semCCreate(options, initialState);
   default: return nVx::semBCreate(options, initialState);
   }
}

} // namespace

i32 syncInit(void*)
{
   nVx::tTimespec tick{};
   bool const known = nVx::clock_getres(nVx::kClockRealtime, &tick) == nVx::kOk;
   sNanosecondsPerClockTick = known ? tick.nanoseconds : 0;
   return known;
}

i32 syncCleanUp(void*) { return kStatusSuccess; }

tOSSemaphore::~tOSSemaphore()
{
   if (_id) _isNamed ? nVx::semClose(_id) : nVx::semDelete(_id);
}

void tOSSemaphore::open(int type, u32 initialState, char const* name, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;

   int const options = nVx::kSemQueueByPriority | (type == nVx::kSemTypeMutex ? nVx::kSemInversionSafe : 0);
   int const mode = nVx::kSemOpenCreate | nVx::kSemOpenDeleteOnLastClose;
   _isNamed = name != nullptr;
   _id = _isNamed ? nVx::semOpen(name, type, int(initialState), options, mode, nullptr)
                  : createPrivate(type, options, int(initialState));
   if (!_id) status.set(kStatusOSError);
}

void tOSSemaphore::clear(i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;

   if (nVx::semTake(_id, nVx::kTicksNoWait) != nVx::kOk && nVx::errnoGet() != nVx::kErrnoUnavailable) {
      status.set(kStatusOSError);
   }
}

char const* tOSSemaphore::nameIn(iSync::tParam const& param, i32* status)
{
   if (!(param.flags & kSyncNamed)) return nullptr;

   if (!param.name) tStatus{status}.set(kStatusInvalidObject);
   return param.name;
}

int tOSSemaphore::_ticksOf(u32 timeoutMs)
{
   if (timeoutMs == kNoWait) return nVx::kTicksNoWait;

   u32 const tickLength = sNanosecondsPerClockTick ? sNanosecondsPerClockTick : kNanosecondsPerMillisecond;
   std::uint64_t const ticks = std::uint64_t{timeoutMs} * kNanosecondsPerMillisecond / tickLength;
   return int(std::clamp<std::uint64_t>(ticks, 1, std::numeric_limits<int>::max()));
}

bool tOSSemaphore::_reportFailedTake(i32* status)
{
   int const reason = nVx::errnoGet();
   bool const timedOut = reason == nVx::kErrnoUnavailable || reason == nVx::kErrnoTimeout;
   return tStatus{status}.set(timedOut ? kStatusTimeout : kStatusOSError, false);
}
