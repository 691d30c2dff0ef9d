// The driver's whole road, from the module's load to its unload, while one platform call after the other fails.
#include "system/samplerRoad.h"

#include "support/tModuleTest.h"

#include <cstdlib>

namespace {

using nSim::tRepeat;

/// Few enough to sweep every call, enough to fill the ring more than once.
constexpr u32 kSamples = 12'000;

struct tFaultKind {
   char const* name;
   std::uint32_t calls; ///< none for the module's own heaps
};

constexpr tFaultKind kConfigurationAccess{"configuration access", nSim::kAnyConfigAccess};

constexpr tFaultKind kPlatformCalls[] = {
   {"platform allocation", nSim::kMalloc},
   {"semaphore creation", nSim::kSemCreate},
   {"task spawn", nSim::kTaskSpawn},
   {"file call", nSim::kAnyFileCall},
   kConfigurationAccess,
   {"interrupt connection", nSim::kInterruptConnect},
#ifdef QVZOR_CHECKED
   {"heap allocation", 0},
#endif
};

/// What the clients saw.
struct tOutcome {
   bool attached = false;
   tSampler::tLoad load = tSampler::kRefused;
   i32 opened[tSampler::kBoardCount]{};
   i32 acquired[tSampler::kBoardCount]{};
};

void PrintTo(tFaultKind const& kind, std::ostream* stream) { *stream << kind.name; }

class WholeRoad : public tDetachedTest {
protected:
   /// Runs the road once with the planned failure, and checks what it left. Answers whether a call failed.
   bool runWith(tFaultKind const& kind, std::uint64_t nth, tRepeat repeat)
   {
      SCOPED_TRACE(std::string{"failing "} + kind.name + " " + std::to_string(nth) +
                   (repeat == tRepeat::kOnce ? " alone" : " and all that follow"));
      machine.powerCycle();
      std::filesystem::remove(machine.pathOf("persist.zor"));
      tSampler::install(machine);

      tOutcome outcome;
      bool struck = false;
      if (kind.calls != 0) {
         nSim::failCall(kind.calls, nth, repeat);
         outcome = road();
         struck = nSim::stopFailing() > 0;
      } else {
         tAllocationFault fault{tAllocationFault::kModuleHeaps, nth, repeat};
         fault.during([&] { outcome = road(); });
         struck = fault.struck();
      }
      std::string const console = nSim::takeConsole();
      EXPECT_EQ(machine.audit(), "") << describe(outcome) << "Console:\n" << console;

      if (!struck) expectAllWent(outcome);
      expectClean(outcome);
      expectStoreReadable(struck ? 0 : 1);
      return struck;
   }

   /// How many of the calls a road makes when none fails.
   std::uint64_t callsOfTheRoad(tFaultKind const& kind)
   {
      std::uint64_t calls = 0;
      for (std::uint64_t step = std::uint64_t{1} << 20; step > 0; step /= 2) {
         if (!runWith(kind, calls + step, tRepeat::kOnce)) continue;
         calls += step;
      }
      return calls;
   }

   tOutcome road()
   {
      tOutcome outcome;
      outcome.attached = machine.attach();
      if (outcome.attached) {
         tSampler sampler;
         outcome.load = sampler.load();
         if (outcome.load == tSampler::kAborted) tMachine::strandModule();
         if (outcome.load == tSampler::kLoaded) {
            for (u32 board = 0; board < tSampler::kBoardCount; ++board) {
               outcome.opened[board] = sampler.open(board);
               if (outcome.opened[board] == kStatusSuccess) outcome.acquired[board] = sampler.acquire(board, kSamples);
               sampler.close(board);
            }
         }
      }
      machine.detach();
      return outcome;
   }

   static std::string describe(tOutcome const& outcome)
   {
      std::string text = "attached " + std::to_string(outcome.attached) + ", driver " + std::to_string(outcome.load);
      for (u32 board = 0; board < tSampler::kBoardCount; ++board) {
         text += ", board " + std::to_string(board) + " opened " + std::to_string(outcome.opened[board]) +
                 " acquired " + std::to_string(outcome.acquired[board]);
      }
      return text + '\n';
   }

   static void expectAllWent(tOutcome const& outcome)
   {
      EXPECT_TRUE(outcome.attached);
      EXPECT_EQ(outcome.load, tSampler::kLoaded);
      for (u32 board = 0; board < tSampler::kBoardCount; ++board) {
         EXPECT_EQ(outcome.opened[board], kStatusSuccess) << "opening board " << board;
         EXPECT_EQ(outcome.acquired[board], kStatusSuccess) << "acquiring from board " << board;
      }
   }

   /// A failure is an error, never a warning or a sample that was found wrong.
   static void expectClean(tOutcome const& outcome)
   {
      for (u32 board = 0; board < tSampler::kBoardCount; ++board) {
         for (i32 const status : {outcome.opened[board], outcome.acquired[board]}) {
            EXPECT_LE(status, kStatusSuccess) << "board " << board;
            EXPECT_NE(status, kStatusNoMatch) << "board " << board;
         }
      }
   }

   /// The store that the road left lets the module start, and holds a run count that is whole: the one of the road,
   /// when nothing failed, or one of those of a road that was cut short.
   void expectStoreReadable(u32 leastRuns)
   {
      machine.powerCycle();
      tSampler::install(machine);
      ASSERT_TRUE(machine.attach()) << nSim::takeConsole();
      for (u32 board = 0; board < tSampler::kBoardCount; ++board) {
         u32 const runs = storedRunCount(board);
         EXPECT_GE(runs, leastRuns) << "board " << board;
         EXPECT_LE(runs, 1u) << "board " << board;
      }
      machine.detach();
      EXPECT_EQ(machine.audit(), "");
   }

   /// Fails the n-th call alone, and then all from the n-th on, for every n that `next` leads to.
   void sweep(tFaultKind const& kind, std::function<std::uint64_t(std::uint64_t nth, std::uint64_t calls)> const& next)
   {
      std::uint64_t const calls = callsOfTheRoad(kind);
      ASSERT_GT(calls, 0u);
      for (tRepeat const repeat : {tRepeat::kOnce, tRepeat::kFromThenOn}) {
         for (std::uint64_t nth = 1; nth <= calls && !HasFailure(); nth = next(nth, calls)) {
            EXPECT_TRUE(runWith(kind, nth, repeat)) << "the road makes " << calls << " such calls";
         }
      }
   }
};

std::uint64_t everyOne(std::uint64_t nth, std::uint64_t) { return nth + 1; }

/// The bus scan reads configuration space many thousand times, and a test cannot afford a road for each: these are
/// the first and last few hundred and an even spread between. With QVZOR_EVERY_CONFIGURATION_ACCESS set in the
/// environment the sweep tries them all, which takes some minutes.
std::uint64_t spreadOut(std::uint64_t nth, std::uint64_t calls)
{
   constexpr std::uint64_t kEach = 300, kStride = 97;
   static bool const everyAccess = std::getenv("QVZOR_EVERY_CONFIGURATION_ACCESS") != nullptr;
   if (everyAccess || nth < kEach || nth + kEach >= calls) return nth + 1;
   return std::min(nth + kStride, calls - kEach);
}

TEST_F(WholeRoad, RunsToTheEndWithoutFailures)
{
   machine.powerCycle();
   tSampler::install(machine);
   tOutcome const outcome = road();
   EXPECT_EQ(machine.audit(), "");
   expectAllWent(outcome);
   expectStoreReadable(1);
}

TEST_F(WholeRoad, ADriverThatCannotStartGivesAllBackAndEndsItsLoad)
{
   machine.powerCycle();
   tSampler::install(machine);
   ASSERT_TRUE(machine.attach());

   // Outside the machine's trap the abort ends the program, as it ends a real kernel's run.
   nSim::failCall(nSim::kSemCreate, 1, tRepeat::kFromThenOn);
   EXPECT_DEATH(tSampler{}.load(tSampler::kEndsTheProgram), "abort was called");

   {
      tSampler sampler;
      EXPECT_EQ(sampler.load(), tSampler::kAborted);
      tMachine::strandModule();
   }
   nSim::stopFailing();
   machine.detach();
   EXPECT_EQ(machine.audit(), "");
}

class WholeRoadUnderFailures : public WholeRoad, public testing::WithParamInterface<tFaultKind> {};

TEST_P(WholeRoadUnderFailures, EndsInSuccessOrACleanError)
{
   sweep(GetParam(), GetParam().calls == kConfigurationAccess.calls ? spreadOut : everyOne);
}

INSTANTIATE_TEST_SUITE_P(EachCall, WholeRoadUnderFailures, testing::ValuesIn(kPlatformCalls),
                         [](auto const& parameter) {
                            std::string name = parameter.param.name;
                            std::erase(name, ' ');
                            return name;
                         });

} // namespace
