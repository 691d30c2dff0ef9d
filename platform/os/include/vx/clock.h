#pragma once

#include <vx/result.h>

namespace nVx {

struct tTimespec {
   std::uint32_t seconds;
   std::uint32_t nanoseconds;
};

/// The time of day, since the start of 1970.
inline constexpr int kClockRealtime = 0;

int clock_gettime(int clock, tTimespec* time);

/// The length of a tick.
int clock_getres(int clock, tTimespec* resolution);

/// Blocks until the first tick after `duration` has passed. `remaining` may be null.
int nanosleep(tTimespec const* duration, tTimespec* remaining);

} // namespace nVx
