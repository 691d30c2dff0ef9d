#pragma once

#include <vx/result.h>

namespace nVx {

struct tTimespec {
   std::uint32_t seconds;
   std::uint32_t nanoseconds;
};

/// The time of day, since the start of 1970. It moves when the time is set.
inline constexpr int kClockRealtime = 0;

/// The time since the system started. It only moves forward: setting the time of day leaves it alone.
inline constexpr int kClockMonotonic = 1;

int clock_gettime(int clock, tTimespec* time);

/// The length of a tick, for either clock.
int clock_getres(int clock, tTimespec* resolution);

/// Blocks until the first tick after `duration` has passed. `remaining` may be null.
int nanosleep(tTimespec const* duration, tTimespec* remaining);

} // namespace nVx
