// The timer service's row of the init tables.
#pragma once

#include <qvzor/types.h>

/// Reads the clock's resolution.
i32 timerInit(void*);
i32 timerCleanup(void*);
