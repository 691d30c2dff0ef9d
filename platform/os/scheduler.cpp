// Who runs: the ready task of highest priority, and among equals the one that has been ready longest.
#include "os/kernel.h"

#include <algorithm>
#include <random>

namespace nSim {

constinit tProcessor gProcessor;

namespace {

/// Under a seed, one switch point in this many takes a pending interrupt, or lets an equal task run.
constexpr std::uint32_t kInterruptOdds = 2, kTurnOdds = 4;

/// Each seed has its own density of preemptions inside modules, up to one in 2^this basic blocks.
constexpr std::uint32_t kPreemptionDensities = 10, kShortestPreemptionSpan = 16;
constexpr std::uint32_t kLongestPreemptionNanoseconds = 2000;

struct tScheduler {
   tScheduler();

   std::vector<std::unique_ptr<tTask>> tasks;
   std::vector<tTask*> ready; ///< In the order in which they get the processor; holds the running task too.
   std::vector<tTask*> settling;
   std::unique_ptr<tTask> lastEnded; ///< A task cannot free the stack that it runs on.
   nVx::tTaskId nextId = 1;

   std::mt19937 random;
   std::uint32_t preemptionSpan = 0;
   std::uint32_t blocksUntilPreemption = 0;
};

/// Never destroyed: the program may end on any task's stack.
tScheduler& sScheduler = *new tScheduler;

tScheduler::tScheduler()
{
   tTask& first = *tasks.emplace_back(std::make_unique<tTask>(nextId++, "main", kFirstTaskPriority));
   first.fiber = std::make_unique<tFiber>();
   first.ready = true;
   ready.push_back(gProcessor.current = &first);
}

void enqueueLast(tTask& task)
{
   auto& ready = sScheduler.ready;
   ready.insert(std::ranges::upper_bound(ready, task.priority, {}, &tTask::priority), &task);
}

void enqueueFirst(tTask& task)
{
   auto& ready = sScheduler.ready;
   ready.insert(std::ranges::lower_bound(ready, task.priority, {}, &tTask::priority), &task);
}

void dequeue(tTask& task) { std::erase(sScheduler.ready, &task); }

[[noreturn]] void reportDeadlock()
{
   std::string report = "deadlock: every task waits for ever";
   for (auto const& task : sScheduler.tasks) {
      report += "\n  " + task->name + " waits for ";
      if (task->awaitedSemaphore) {
         report += describe(*task->awaitedSemaphore);
      } else {
         report += task->awaitedTask ? "the end of " + task->awaitedTask->name : task->waitsFor;
      }
   }
   stopRun(report);
}

/// Takes the running task off the processor, so that its locks lapse, and idles until some task is ready.
tTask& stepAside()
{
   gProcessor.current->ready = false;
   dequeue(*gProcessor.current);
   gProcessor.spinTime = {};

   for (runInterrupts(); sScheduler.ready.empty(); runInterrupts()) {
      if (!sScheduler.settling.empty()) {
         wake(*sScheduler.settling.back());
         sScheduler.settling.pop_back();
      } else if (!jumpToNextEvent()) {
         reportDeadlock();
      }
   }
   return *sScheduler.ready.front();
}

void switchTo(tTask& next)
{
   tTask& previous = *std::exchange(gProcessor.current, &next);
   if (&previous != &next) previous.fiber->switchTo(*next.fiber);
}

[[noreturn]] void endTask()
{
   tTask& task = *gProcessor.current;
   if (task.mutexesHeld > 0) reportProblem("task " + task.name + " ended while it held a mutex");
   for (auto const& other : sScheduler.tasks) {
      if (other->awaitedTask == &task) wake(*other);
   }

   gProcessor.current = &stepAside();
   auto const place = std::ranges::find(sScheduler.tasks, &task, &std::unique_ptr<tTask>::get);
   sScheduler.lastEnded = std::move(*place);
   sScheduler.tasks.erase(place);
   task.fiber->leaveFor(*gProcessor.current->fiber);
}

} // namespace

tTask::tTask(nVx::tTaskId taskId, std::string taskName, int taskPriority)
   : id{taskId}, name{std::move(taskName)}, ownPriority{taskPriority}, priority{taskPriority}, timeout{[this] {
        wake(*this, nVx::kErrnoTimeout);
     }}
{}

void serveProcessor()
{
   tTask& task = *gProcessor.current;
   if (gProcessor.inInterrupt || gProcessor.hardwareDepth > 0 || task.interruptsLocked) return;

   bool const shuffled = gProcessor.seed != 0;
   if (interruptsPending() && (!shuffled || randomBelow(kInterruptOdds) == 0)) runInterrupts();
   if (task.lockDepth > 0) return;

   if (shuffled && randomBelow(kTurnOdds) == 0) goBehindEqualTasks();
   gProcessor.attention = shuffled;
   switchTo(*sScheduler.ready.front());
}

int block(char const* waitsFor, std::optional<tDuration> deadline)
{
   tTask& task = *gProcessor.current;
   task.waitsFor = waitsFor;
   if (deadline) task.timeout.scheduleAt(*deadline);
   switchTo(stepAside());
   return task.wakeError;
}

void wake(tTask& task, int error)
{
   task.timeout.cancel();
   if (task.awaitedSemaphore) stopWaitingForSemaphore(task);
   task.awaitedTask = nullptr;
   task.wakeError = error;
   task.ready = true;
   enqueueLast(task);
   gProcessor.attention = true;
}

void goBehindEqualTasks()
{
   dequeue(*gProcessor.current);
   enqueueLast(*gProcessor.current);
   gProcessor.attention = true;
}

void setEffectivePriority(tTask& task, int priority)
{
   task.priority = priority;
   if (!task.ready) return;

   dequeue(task);
   &task == gProcessor.current ? enqueueFirst(task) : enqueueLast(task);
   gProcessor.attention = true;
}

tTask& startTask(std::string name, int priority, std::size_t stackSize, std::function<void()> body)
{
   tTask& task =
      *sScheduler.tasks.emplace_back(std::make_unique<tTask>(sScheduler.nextId++, std::move(name), priority));
   task.fiber = std::make_unique<tFiber>(stackSize, [body = std::move(body)] {
      body();
      endTask();
   });
   wake(task);
   return task;
}

tTask* findTask(nVx::tTaskId id)
{
   if (id == 0 || id == gProcessor.current->id) return gProcessor.current;
   auto const found = std::ranges::find(sScheduler.tasks, id, &tTask::id);
   return found == sScheduler.tasks.end() ? nullptr : found->get();
}

std::vector<std::unique_ptr<tTask>> const& allTasks() { return sScheduler.tasks; }

std::uint32_t randomBelow(std::uint32_t bound) { return sScheduler.random() % bound; }

void settle()
{
   sScheduler.settling.push_back(gProcessor.current);
   block("the others to settle", std::nullopt);
}

void resetScheduler(std::uint32_t seed)
{
   tTask& first = *sScheduler.tasks.front();
   if (gProcessor.current != &first) stopRun("only the first task may reset the machine");

   sScheduler.tasks.resize(1);
   sScheduler.ready = {&first};
   sScheduler.settling.clear();
   first.ownPriority = first.priority = kFirstTaskPriority;
   first.lockDepth = first.mutexesHeld = 0;
   first.interruptsLocked = false;
   first.controlBlock = {};

   gProcessor.seed = seed;
   gProcessor.attention = true;
   sScheduler.random.seed(seed);
   sScheduler.preemptionSpan = kShortestPreemptionSpan << randomBelow(kPreemptionDensities);
   sScheduler.blocksUntilPreemption = 0;
}

tHardwareScope::tHardwareScope() { ++gProcessor.hardwareDepth; }

tHardwareScope::~tHardwareScope()
{
   --gProcessor.hardwareDepth;
   switchPoint();
}

/// The checked build calls this from every basic block of a module, so that a seed can preempt it anywhere.
extern "C" [[gnu::no_sanitize("address", "undefined")]] void __sanitizer_cov_trace_pc()
{
   if (gProcessor.seed == 0 || sScheduler.blocksUntilPreemption-- > 0) return;
   sScheduler.blocksUntilPreemption = randomBelow(sScheduler.preemptionSpan);
   spend(tDuration{randomBelow(kLongestPreemptionNanoseconds)});
   serveProcessor();
}

} // namespace nSim
