// The memory service's rows of the start-up tables. Each ignores its argument and returns a status.
#pragma once

#include <qvzor/types.h>

/// A load that fails is logged and leaves nothing behind.
i32 pimmLoad(void*);
i32 pimmUnload(void*);

/// There is nothing to do for a process on this target.
i32 pimmLoadAnotherProcess(void*);
i32 pimmUnloadAnotherProcess(void*);
