// The chain of calls that led to the caller, for diagnostics. Any task may call; it takes no lock and never faults.
#pragma once

#include <qvzor/types.h>

/// Zeroes `count` entries of `frames`, stores up to that many call addresses (return address less 4), innermost first,
/// and returns how many it stored. The first is the call of the calling function, unless `skip` leaves some out.
/// On PowerPC a walk that reaches the outermost frame ends with one entry that is no call.
u32 _zorGetCallStack(u32 count, u32 skip, void** frames);
