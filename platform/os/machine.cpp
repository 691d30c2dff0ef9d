/*
 * Resets the simulated machine, lists what is still held, and brings planned failures, problems
 * and aborts to the program that drives it. `failCall` puts a plan in `gFailures`; `fails`
 * consults it on each call and asks `plannedCallFails` only if the call's bit is set. Problems
 * gather in `sProblems` until they are taken, cleared by a reset or printed by `stopRun`.
 */
#include "hardware/tPciBus.h"
#include "os/kernel.h"

#include <csetjmp>
#include <cstdio>
#include <sstream>

#include <sanitizer/common_interface_defs.h>

namespace nSim {

constinit tFailures gFailures;

namespace {

tLines sProblems;

struct tAbortTrap {
   tTask* task;
   std::jmp_buf resumption;
};

tAbortTrap* sAbortTrap = nullptr;

void printSeed()
{
   if (gProcessor.seed != 0) std::fprintf(stderr, "simulated machine: the seed was %u\n", gProcessor.seed);
}

} // namespace

void resetMachine(tMachineSettings const& settings)
{
   // Nothing may run while the machine is half gone.
   ++gProcessor.hardwareDepth;
   resetInterrupts();
   pciBus().reset();
   resetClock();
   resetSemaphores();
   resetScheduler(settings.seed);
   resetMemory();
   resetFiles(settings.root);
   resetConsole();
   gProcessor.tick = settings.tick;
   gFailures = {};
   sProblems.clear();
   --gProcessor.hardwareDepth;

#ifdef QVZOR_CHECKED
   if (settings.seed != 0) __sanitizer_set_death_callback(printSeed);
#endif
}

std::vector<std::string> leftovers()
{
   tLines lines;
   for (auto const block : allocatedBlocks()) {
      lines.push_back("a block of " + std::to_string(block.size()) + " bytes at " +
                      hexadecimal(reinterpret_cast<std::uintptr_t>(block.data())));
   }
   for (auto const& name : taskNames()) lines.push_back("the task " + name);
   listSemaphores(lines);
   listFiles(lines);
   listModules(lines);
   listConnections(lines);
   if (gProcessor.current->lockDepth > 0) lines.push_back("the task lock");
   if (gProcessor.current->interruptsLocked) lines.push_back("the interrupt lock");
   return lines;
}

std::vector<std::string> takeProblems() { return std::exchange(sProblems, {}); }

void reportProblem(std::string text)
{
   // Compares with the last entry only: a problem repeated in a loop is kept once, but A, B, A
   // gives three entries.
   if (sProblems.empty() || sProblems.back() != text) sProblems.push_back(std::move(text));
}

bool aborts(std::function<void()> const& work)
{
   tAbortTrap trap{gProcessor.current, {}};
   tAbortTrap* const outer = std::exchange(sAbortTrap, &trap);
   // `nVx::abort` comes back here with 1. No destructors run on the way, so what `work` held stays
   // held. `outer` does not change after `setjmp`, so it keeps its value across the jump.
   if (setjmp(trap.resumption) != 0) {
      sAbortTrap = outer;
      return true;
   }
   work();
   sAbortTrap = outer;
   return false;
}

void stopRun(std::string const& reason)
{
   std::fputs(takeConsole().c_str(), stderr);
   for (auto const& problem : sProblems) std::fprintf(stderr, "simulated machine: %s\n", problem.c_str());
   std::fprintf(stderr, "simulated machine: %s\n", reason.c_str());
   printSeed();
   std::fflush(nullptr);
   std::abort();
}

std::string hexadecimal(std::uintptr_t value) { return (std::ostringstream{} << "0x" << std::hex << value).str(); }

void failCall(std::uint32_t calls, std::uint64_t nth, tRepeat repeat)
{
   gFailures.plannedCalls = calls;
   // With `nth` 3 this is 2: two planned calls pass and the third fails.
   gFailures.callsBeforeFailure = nth - 1;
   gFailures.repeat = repeat;
   gFailures.failed = 0;
}

bool plannedCallFails()
{
   if (gFailures.callsBeforeFailure > 0) {
      --gFailures.callsBeforeFailure;
      return false;
   }
   // Under `kFromThenOn` the bits stay set and the countdown stays at 0, so each later planned
   // call fails too.
   if (gFailures.repeat == tRepeat::kOnce) gFailures.plannedCalls = 0;
   ++gFailures.failed;
   return true;
}

std::uint64_t stopFailing()
{
   gFailures.plannedCalls = 0;
   return std::exchange(gFailures.failed, 0);
}

std::uint64_t callCount(std::uint32_t calls)
{
   std::uint64_t count = 0;
   // Each step clears the lowest set bit: 0b1100 adds counts 2 and 3, then ends.
   for (; calls != 0; calls &= calls - 1) count += gFailures.callCounts[std::countr_zero(calls)];
   return count;
}

} // namespace nSim

void nVx::abort()
{
   using namespace nSim;
   // The trap lies on the stack of the task that called `aborts`, so no other task may jump to it.
   if (sAbortTrap && sAbortTrap->task == gProcessor.current) std::longjmp(sAbortTrap->resumption, 1);
   stopRun("abort was called in the task " + gProcessor.current->name);
}
