#pragma once

#include <vx/result.h>

namespace nVx {

/// Masks interrupts and answers the key that restores the earlier state. Lapses while the task blocks.
int intLock();
void intUnlock(int key);

/// True in an interrupt handler, which must neither block nor allocate.
bool intContext();

} // namespace nVx
