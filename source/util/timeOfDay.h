// The time of day as a plain count, for seeds.
#pragma once

#include <qvzor/timer.h>

/// The real-time clock since the start of 1970, in `unit`; 0 when it cannot be read. Unlike the timebases, which
/// count from the system's start, it differs from one start to the next, and so makes a seed that does too.
u64 timeOfDayIn(tTimerTimeUnit unit);
