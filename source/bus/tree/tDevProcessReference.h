#pragma once

#include <qvzor/types.h>

/// The references of one process on one device. The device owns the record, and the tree's registry lists it.
struct tDevProcessReference {
   u32 process;
   u32 count;
   u32 deviceHandle;
};
