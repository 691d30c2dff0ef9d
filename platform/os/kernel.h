// What the files of the stand-in share among themselves.
#pragma once

#include "os/board.h"
#include "os/tFiber.h"

#include <vx/semaphores.h>
#include <vx/tasks.h>

#include <array>
#include <bit>
#include <memory>
#include <utility>

namespace nSim {

using tLines = std::vector<std::string>;

struct tTask {
   tTask(nVx::tTaskId taskId, std::string taskName, int taskPriority);

   nVx::tTaskId const id;
   std::string const name;
   int ownPriority;
   int priority; ///< Its own, or that of a more urgent task waiting for one of its mutexes.

   int lockDepth = 0;
   bool interruptsLocked = false;
   int mutexesHeld = 0;
   int errorNumber = 0;
   nVx::tTaskControlBlock controlBlock{};

   bool ready = false;
   char const* waitsFor = "";
   nVx::tSemaphore* awaitedSemaphore = nullptr;
   tTask* awaitedTask = nullptr;
   int wakeError = 0;
   tEvent timeout;

   std::unique_ptr<tFiber> fiber;
};

struct tProcessor {
   tTask* current = nullptr;

   /// Set whenever the next switch point may have something to do, so that all others cost one test.
   bool attention = false;

   bool inInterrupt = false;
   int hardwareDepth = 0;
   std::uint32_t seed = 0;

   tDuration now{};
   tDuration nextEvent = tDuration::max();
   tDuration tick = kDefaultTick;
   bool clockHeld = false;

   /// How long the running task has been reading the clock without blocking.
   tDuration spinTime{};
};

[[gnu::visibility("hidden")]] extern tProcessor gProcessor;

// Scheduling

void serveProcessor();

/// A point at which an interrupt or a task switch can happen.
inline void switchPoint()
{
   if (gProcessor.attention) [[unlikely]]
      serveProcessor();
}

/// Blocks the running task until `wake` or the deadline. Answers 0 or the error that it was woken with.
int block(char const* waitsFor, std::optional<tDuration> deadline);
void wake(tTask& task, int error = 0);
void goBehindEqualTasks();
void setEffectivePriority(tTask& task, int priority);

tTask& startTask(std::string name, int priority, std::size_t stackSize, std::function<void()> body);
tTask* findTask(nVx::tTaskId id);
std::vector<std::unique_ptr<tTask>> const& allTasks();

/// The next number below `bound` of the seed's sequence.
std::uint32_t randomBelow(std::uint32_t bound);

/// Gives the task the priority of the most urgent waiter for its mutexes, or its own.
void inheritPriority(tTask& task);
void stopWaitingForSemaphore(tTask& task);
std::string describe(nVx::tSemaphore const& semaphore);

// Time and interrupts

void fireDueEvents();

inline void spend(tDuration duration)
{
   if (gProcessor.clockHeld) return;
   gProcessor.now += duration;
   if (gProcessor.now >= gProcessor.nextEvent) [[unlikely]]
      fireDueEvents();
}

/// False when nothing is left to happen.
bool jumpToNextEvent();
tDuration afterTicks(std::int64_t ticks);

bool interruptsPending();
void runInterrupts();

/// Reports a call that a handler must not make, and answers true, at interrupt level.
bool refusedInInterrupt(char const* call);

// Failures

struct tFailures {
   std::uint32_t plannedCalls = 0;
   std::uint64_t callsBeforeFailure = 0;
   tRepeat repeat = tRepeat::kOnce;
   std::uint64_t failed = 0;
   std::array<std::uint64_t, 32> callCounts{};
};

[[gnu::visibility("hidden")]] extern tFailures gFailures;

bool plannedCallFails();

inline void countCall(tCall call) { ++gFailures.callCounts[std::countr_zero<std::uint32_t>(call)]; }

/// Begins a call that can fail: a switch point, after which it answers whether the plan makes this call fail.
inline bool fails(tCall call)
{
   switchPoint();
   countCall(call);
   return (gFailures.plannedCalls & call) && plannedCallFails();
}

inline int failWith(int errorNumber)
{
   gProcessor.current->errorNumber = errorNumber;
   return nVx::kError;
}

/// Prints the reason and the seed, and ends the program.
[[noreturn]] void stopRun(std::string const& reason);

std::string hexadecimal(std::uintptr_t value);

// Each service forgets everything at a reset, and can list what it holds.

void resetClock();
void resetConsole();
void resetFiles(std::filesystem::path root);
void resetInterrupts();
void resetMemory();
void resetScheduler(std::uint32_t seed);
void resetSemaphores();

void listConnections(tLines& lines);
void listFiles(tLines& lines);
void listModules(tLines& lines);
void listSemaphores(tLines& lines);

} // namespace nSim
