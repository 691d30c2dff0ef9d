// The timebases and the sleeping time waster. Both timebases count on the monotonic clock, since a time service sets
// the real-time clock ahead and back and its seconds wrap; a duration measured on it would move with them.
#include "timer/timerInit.h"

#include <qvzor/timer.h>

#include <vx/clock.h>
#include <vx/interrupts.h>

#include <algorithm>

namespace {

constexpr std::uint64_t kNanosecondsPerSecond = 1'000'000'000;
constexpr std::uint64_t kLongestSleepSeconds = 999'999'999;

/// In nanoseconds, and never 0. Both timebases read the same clock, so they share it.
std::uint64_t sResolution = 1;

std::uint64_t nanosecondsOf(nVx::tTimespec time) { return time.seconds * kNanosecondsPerSecond + time.nanoseconds; }

} // namespace

i32 timerInit(void*)
{
   nVx::tTimespec resolution{};
   nVx::clock_getres(nVx::kClockMonotonic, &resolution);
   sResolution = std::max<std::uint64_t>(nanosecondsOf(resolution), 1);
   return kStatusSuccess;
}

i32 timerCleanup(void*) { return kStatusSuccess; }

template <tTimerTimebaseKind kKind>
tTimerTimeUnit tTimerTimebase<kKind>::getResolutionTimeUnit(i32* status) const
{
   return tStatus{status}.failed() ? kTimerInvalidUnit : kTimerNanoseconds;
}

template <tTimerTimebaseKind kKind>
u64 tTimerTimebase<kKind>::getResolutionValue(i32* status) const
{
   return tStatus{status}.failed() ? 0 : sResolution;
}

template <tTimerTimebaseKind kKind>
u64 tTimerTimebase<kKind>::getCounterValue(i32* callerStatus) const
{
   tStatus status{callerStatus};
   if (status.failed()) return 0;

   nVx::tTimespec now{};
   if (nVx::clock_gettime(nVx::kClockMonotonic, &now) != nVx::kOk) return status.set(kStatusOSError, u64{});
   return nanosecondsOf(now) / sResolution;
}

template class tTimerTimebase<kTimerTimebaseEfficient>;
template class tTimerTimebase<kTimerTimebasePrecise>;

tTimerTimeUnit tTimerTimeWasterSleep::getResolutionTimeUnit(i32* status) const
{
   return tStatus{status}.failed() ? kTimerInvalidUnit : kTimerNanoseconds;
}

u32 tTimerTimeWasterSleep::getResolutionTimeValue(i32* status) const
{
   return tStatus{status}.failed() ? u32(kTimerInvalidUnit) : 1;
}

bool tTimerTimeWasterSleep::canSleepNow(i32* status) const { return tStatus{status}.succeeded() && !nVx::intContext(); }

void tTimerTimeWasterSleep::sleep(u64 duration, tTimerTimeUnit unit, i32* callerStatus) const
{
   tStatus status{callerStatus};
   std::uint64_t const nanoseconds = tTimerUtility::convert(duration, unit, kTimerNanoseconds, status);
   if (status.failed()) return;

   std::uint64_t secondsLeft = nanoseconds / kNanosecondsPerSecond;
   nVx::tTimespec piece{.seconds = 0, .nanoseconds = std::uint32_t(nanoseconds % kNanosecondsPerSecond)};
   do {
      piece.seconds = std::uint32_t(std::min(secondsLeft, kLongestSleepSeconds));
      secondsLeft -= piece.seconds;
      if (nVx::nanosleep(&piece, nullptr) != nVx::kOk) return status.set(kStatusSleepFailed);
      piece.nanoseconds = 0;
   } while (secondsLeft > 0);
}
