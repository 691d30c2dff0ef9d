// Waits for a release that may never come: a release, like the wait itself, can fail.
#pragma once

#include <qvzor/sync.h>

/// How long a task that waits for a release goes at most before it looks for itself whether what it waits for has
/// come, so that a release that was lost costs it no more than this.
inline constexpr u32 kReleasePassMs = 100;

/// Waits up to `timeoutMs` for a release of `event`, and answers whether it was had. A wait that fails, rather than
/// times out, lasts its time all the same, or a pass if that is shorter, so that a task that waits in a loop never
/// spins and starves the tasks below it. The status is that of the wait. Not for interrupt context.
bool awaitRelease(iSync& event, u32 timeoutMs, i32* status = nullptr);

/// Waits for a release of `event` as its `acquire` does, except that a wait for ever ends after a pass, so that the
/// caller looks again for what it waits for and then waits on. True when the event was released; false with the
/// status of the wait when that failed or timed out, and false with the status unchanged when only a pass ended.
bool awaitReleaseOrPass(iSync& event, u32 timeoutMs, i32* status);
