// The controls of the simulated machine, for the programs that run the module on it. The module never sees them.
//
// The machine is one processor with strict priorities. Its tasks are fibers on the program's own thread, which is
// itself the first task. Time is simulated, and one seed always gives one run.
//
// A program calls these from its tasks: `resetMachine` from the first, with the module unloaded. Models of hardware
// may also read the time and report problems.
//
// A deadlock, where every task waits for ever, ends the program with an abort. A task that spins, and the module's
// threads that wait in timed passes, let time run on instead, so a test that may hang sets a watchdog: an
// `interruptAfter` that aborts.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace nSim {

using tDuration = std::chrono::nanoseconds;

inline constexpr int kFirstTaskPriority = 100;
inline constexpr tDuration kDefaultTick = std::chrono::milliseconds{1};

struct tMachineSettings {
   /// The folder behind "/c/". Without one, no such path exists.
   std::filesystem::path root{};

   /// Other than 0, tasks of equal priority take turns and interrupts are delayed at random.
   std::uint32_t seed = 0;

   tDuration tick = kDefaultTick;
};

/// Starts afresh: discards all tasks but the first, which must be the caller, and all memory, semaphores, files,
/// hardware, planned failures and problems.
void resetMachine(tMachineSettings const& settings = {});

/// One line for each block, semaphore, task, file, module and interrupt connection that exists.
std::vector<std::string> leftovers();

/// Misuse that the machine has seen since the last call, such as a handler that blocked or a line nobody claimed.
std::vector<std::string> takeProblems();
void reportProblem(std::string text);

/// Runs `work`, and answers whether it called `nVx::abort`, which then ends only `work`, without unwinding it.
bool aborts(std::function<void()> const& work);

// Time

/// The time since the reset. Asking does not move it.
tDuration now();

/// The time of day, since the start of 1970. The real-time clock reads it in 32-bit seconds, which wrap early in 2106;
/// the monotonic clock reads `now()` whatever is set here. Asking does not move it.
tDuration timeOfDay();
void setTimeOfDay(tDuration sinceStartOf1970);

/// While the clock is held, clock reads and register accesses take no time. It still jumps when all tasks wait.
void holdClock(bool held);

/// Blocks the calling task for exactly that long.
void sleepFor(tDuration duration);

/// Blocks the calling task until all others wait and no interrupt is pending.
void settle();

/// Runs `handler` once at interrupt level, as soon as interrupts are allowed after `delay`.
void interruptAfter(tDuration delay, std::function<void()> handler);

// Failures

/// The calls that can fail. They are bits, so that one plan can count several kinds.
enum tCall : std::uint32_t {
   kMalloc = 1 << 0,
   kPartitionInfo = 1 << 1,
   kSemCreate = 1 << 2,
   kSemTake = 1 << 3,
   kSemGive = 1 << 4,
   kTaskSpawn = 1 << 5,
   kTaskLock = 1 << 6,
   kTaskPriority = 1 << 7,
   kSleep = 1 << 8,
   kClockTime = 1 << 9,
   kClockResolution = 1 << 10,
   kFileOpen = 1 << 11,
   kFileRead = 1 << 12,
   kFileWrite = 1 << 13,
   kFileSeek = 1 << 14,
   kFileFlush = 1 << 15,
   kFileClose = 1 << 16,
   kFileStatus = 1 << 17,
   kDirectoryOpen = 1 << 18,
   kConfigRead = 1 << 19,
   kConfigWrite = 1 << 20,
   kInterruptConnect = 1 << 21,
   kModuleLoad = 1 << 22,
   kModuleUnload = 1 << 23,

   kAnyFileCall =
      kFileOpen | kFileRead | kFileWrite | kFileSeek | kFileFlush | kFileClose | kFileStatus | kDirectoryOpen,
   kAnyConfigAccess = kConfigRead | kConfigWrite,
};

enum class tRepeat { kOnce, kFromThenOn };

/// Makes the `nth` of these calls from now on fail, counting from 1. Replaces the earlier plan.
void failCall(std::uint32_t calls, std::uint64_t nth = 1, tRepeat repeat = tRepeat::kOnce);

/// Drops the plan, and answers how many calls it made fail.
std::uint64_t stopFailing();

/// How many of these calls were made since the reset.
std::uint64_t callCount(std::uint32_t calls);

// Looking inside

/// The blocks that `nVx::malloc` has handed out, oldest first.
std::vector<std::span<std::byte>> allocatedBlocks();

/// The names of the tasks that exist, apart from the first.
std::vector<std::string> taskNames();

/// Why the last `nVx::loadModule` that failed did so.
std::string loaderError();

/// While it is captured, console output is kept for `takeConsole` instead of going to the standard output.
void captureConsole(bool captured);
std::string takeConsole();

} // namespace nSim
