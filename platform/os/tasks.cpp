/*
 * Implements the kernel's task calls on top of the scheduler, and the background tasks that run a
 * host function. Tasks are named by id and looked up with `findTask` on each use, because a task
 * may have ended since. Many calls pass a `switchPoint`, where a more urgent task may run before
 * the caller goes on.
 */
#include "os/kernel.h"
#include "os/tBackgroundTask.h"

using namespace nSim;

namespace {

constexpr int kLeastUrgentPriority = 255;
constexpr tDuration kYieldTime = std::chrono::microseconds{1};

bool isPriority(int priority) { return priority >= 0 && priority <= kLeastUrgentPriority; }

} // namespace

namespace nVx {

int errnoGet() { return gProcessor.current->errorNumber; }

tTaskId taskSpawn(char const* name, int priority, int, std::size_t stackSize, tTaskEntry entry, std::uintptr_t argument)
{
   constexpr std::size_t kLargestStack = 16 << 20;
   if (fails(kTaskSpawn) || refusedInInterrupt("taskSpawn") || !isPriority(priority) || stackSize > kLargestStack) {
      return failWith(kErrnoInvalidOperation);
   }
   tTaskId const id = startTask(name ? name : "", priority, stackSize, [=] { entry(argument); }).id;
   switchPoint();
   return id;
}

tTaskId taskIdSelf()
{
   switchPoint();
   return gProcessor.current->id;
}

int taskDelay(int ticks)
{
   if (fails(kSleep) || refusedInInterrupt("taskDelay") || ticks < 0) return failWith(kErrnoInvalidOperation);
   if (ticks > 0) {
      block("a delay", afterTicks(ticks));
   } else {
      // A delay of 0 does not block: the task spends a microsecond and lets others of its priority
      // go first.
      spend(kYieldTime);
      goBehindEqualTasks();
      switchPoint();
   }
   return kOk;
}

int taskPrioritySet(tTaskId id, int priority)
{
   if (fails(kTaskPriority) || !isPriority(priority)) return failWith(kErrnoInvalidOperation);
   tTask* const task = findTask(id);
   if (!task) return failWith(kErrnoInvalidObject);

   // Only the task's own priority is set; `inheritPriority` derives the effective one. A task set
   // to 200 while it holds an inversion-safe mutex awaited at 50 goes on at 50, which is also what
   // `taskPriorityGet` answers.
   task->ownPriority = priority;
   inheritPriority(*task);
   switchPoint();
   return kOk;
}

int taskPriorityGet(tTaskId id, int* priority)
{
   if (fails(kTaskPriority)) return failWith(kErrnoInvalidOperation);
   tTask const* const task = findTask(id);
   if (!task) return failWith(kErrnoInvalidObject);

   *priority = task->priority;
   return kOk;
}

int taskLock()
{
   if (fails(kTaskLock) || refusedInInterrupt("taskLock")) return failWith(kErrnoInvalidOperation);
   ++gProcessor.current->lockDepth;
   return kOk;
}

int taskUnlock()
{
   if (refusedInInterrupt("taskUnlock")) return failWith(kErrnoInvalidOperation);
   // An unlock without a lock is accepted and leaves the depth at 0.
   if (gProcessor.current->lockDepth > 0) --gProcessor.current->lockDepth;
   switchPoint();
   return kOk;
}

tTaskControlBlock* taskTcb(tTaskId id)
{
   switchPoint();
   tTask* const task = findTask(id);
   return task ? &task->controlBlock : nullptr;
}

} // namespace nVx

namespace nSim {

std::vector<std::string> taskNames()
{
   tLines names;
   // Starts at 1, so the first task in the list is left out.
   for (std::size_t index = 1; index < allTasks().size(); ++index) names.push_back(allTasks()[index]->name);
   return names;
}

tBackgroundTask::tBackgroundTask(std::function<void()> body, int priority)
   : _id{startTask("background", priority, 0, std::move(body)).id}
{
   switchPoint();
}

bool tBackgroundTask::done() const { return findTask(_id) == nullptr; }

void tBackgroundTask::join()
{
   // Null when the task has already ended; then there is nothing to wait for, and a second `join`
   // returns at once.
   gProcessor.current->awaitedTask = findTask(_id);
   if (gProcessor.current->awaitedTask) block("a task", std::nullopt);
}

} // namespace nSim
