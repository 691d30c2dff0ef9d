// Threads as VxWorks tasks.
#include "thread/zorThread.h"

#include <qvzor/text.h>

#include <vx/tasks.h>

namespace {

using enum iThreadController::tPriority;

/// From `kPriorityLowest` to `kPriorityHighest`. To VxWorks a lower number is more urgent.
constexpr int kOSPriorities[] = {255, 110, 100, 80, 6};

// kPriorityLowest picks entry 0, which is 255, and kPriorityHighest entry 4, which is 6. A
// caller's priority must have passed checkPriority, or the index leaves the table.
constexpr int osPriority(iThreadController::tPriority priority) { return kOSPriorities[priority - kPriorityLowest]; }

/// Only the exact priority counts as normal; the next class on either side reaches up to its entry of the table.
iThreadController::tPriority priorityOf(int taskPriority)
{
   // Thus 111 is lowest, 110 and 101 are low, 100 is normal, 99 and 80 are high, and 79 is
   // highest.
   if (taskPriority > osPriority(kPriorityLow)) return kPriorityLowest;
   if (taskPriority > osPriority(kPriorityNormal)) return kPriorityLow;
   if (taskPriority == osPriority(kPriorityNormal)) return kPriorityNormal;
   return taskPriority >= osPriority(kPriorityHigh) ? kPriorityHigh : kPriorityHighest;
}

void checkPriority(iThreadController::tPriority priority, tStatus& status)
{
   if (i32(priority) < kPriorityLowest || i32(priority) > kPriorityHighest) status.set(kStatusInvalidValue);
}

int threadMainVxWorks(std::uintptr_t record) { return int(reinterpret_cast<tThreadInternal*>(record)->run()); }

} // namespace

tThreadController::tThreadController(tThreadInternal& record, u32 stackSize, tPriority priority, i32* callerStatus)
   : _record{&record}
{
   tStatus status{callerStatus};
   checkPriority(priority, status);
   if (status.failed()) return;

   // sizeof counts the terminator: 3 letters, 8 hex digits and the end make 12.
   char name[sizeof "ZOR12345678"];
   zorSNPrintf(name, sizeof name, "ZOR%8.8x", u32(reinterpret_cast<uptr>(this)));
   // The new task may run to its end before this call returns. The record outlives that through
   // the controller's reference, and its inner controller reads the task id for itself.
   nVx::tTaskId const task = nVx::taskSpawn(name, osPriority(priority), nVx::kTaskOptionFloatingPoint, stackSize,
                                            threadMainVxWorks, reinterpret_cast<std::uintptr_t>(&record));
   _started = task != nVx::kError;
   if (_started)
      _taskId = u32(task);
   else
      status.set(kStatusOSError);
}

void tThreadController::setPriority(tPriority priority, i32* callerStatus)
{
   tStatus status{callerStatus};
   checkPriority(priority, status);
   if (status.failed()) return;

   if (nVx::taskPrioritySet(nVx::tTaskId(_taskId), osPriority(priority)) != nVx::kOk) status.set(kStatusOSError);
}

iThreadController::tPriority tThreadController::getPriority(i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return kPriorityNormal;

   int taskPriority = 0;
   if (nVx::taskPriorityGet(nVx::tTaskId(_taskId), &taskPriority) == nVx::kOk) return priorityOf(taskPriority);
   return status.set(kStatusOSError, kPriorityNormal);
}

u32 tThreadUtility::getCurrentThreadId() { return u32(nVx::taskIdSelf()); }

i32 tThreadUtility::yield(iThreadController*, i32* status)
{
   // The caller yields whatever controller is given, and a delay of 0 ticks lets only ready tasks
   // of its own priority go first.
   if (tStatus{status}.succeeded()) nVx::taskDelay(0);
   return kStatusSuccess;
}

// Nothing unlocks this: the lock ends with its task. VxWorks runs other tasks if the holder
// blocks, so the rest of the task must not wait.
void _osRunUninterruptedToEnd() { nVx::taskLock(); }

i32 ssGetPortSetting(tPortKind, u32, tPortSettings*) { return kStatusSuccess; }
