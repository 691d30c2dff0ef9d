#pragma once

#include <qvzor/status.h>

/// The status that `operation` leaves, when it is entered with `initial`.
i32 statusOf(auto operation, i32 initial = kStatusSuccess)
{
   operation(&initial);
   return initial;
}

/// The status that an expression leaves in its argument `status`: `STATUS_OF(lock->acquire(kNoWait, status))`.
#define STATUS_OF(...) statusOf([&](i32* status) { __VA_ARGS__; })
