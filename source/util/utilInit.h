// The "guid" and "sysInfo" rows of the init tables.
#pragma once

#include <qvzor/types.h>

i32 tSSGUIDInit(void*);
i32 tSSGUIDCleanup(void*);

i32 sysInfoInit(void*);
i32 sysInfoCleanup(void*);
