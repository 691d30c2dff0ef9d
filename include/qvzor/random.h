// Pseudo-random numbers, not fit for secrets. Any task may call; nothing blocks. All callers share one sequence.
#pragma once

#include <qvzor/types.h>

/// The next value, modulo `limit`; 0 for a limit of 0. Unless seeded, the sequence starts from the clock.
u32 ssRandom(u32 limit);

/// Restarts the sequence from the seed and from one word that the sequence before left, so that seeding again with the
/// same seed does not in general repeat it.
void ssSeedRandom(u32 seed);
