#pragma once

#include <vx/result.h>

namespace nVx {

/// Never 0 and never reused. As an argument, 0 means the calling task.
using tTaskId = int;
using tTaskEntry = int (*)(std::uintptr_t argument);

inline constexpr int kTaskOptionFloatingPoint = 0x01000000;

struct tTaskControlBlock {
   std::uint8_t reserved[0x7C];
   std::uint32_t consoleSilenced;
};

/// Priorities run from 0, the most urgent, to 255. Answers the new task's id or `kError`.
tTaskId taskSpawn(char const* name, int priority, int options, std::size_t stackSize, tTaskEntry entry,
                  std::uintptr_t argument);

/// At interrupt level, the task that was interrupted.
tTaskId taskIdSelf();

/// 0 ticks lets the other ready tasks of the caller's priority run.
int taskDelay(int ticks);

/// These fail for a task that has ended.
int taskPrioritySet(tTaskId task, int priority);
int taskPriorityGet(tTaskId task, int* priority);

/// Keeps other tasks, but not interrupts, off the processor. Nests, lapses while the task blocks and ends with it.
int taskLock();
int taskUnlock();

/// Null for a task that has ended.
tTaskControlBlock* taskTcb(tTaskId task);

} // namespace nVx
