// Measures every figure whose name starts with the first argument, and prints one line for each.
#include "tFigure.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

// An odd number gives the median a true middle: of 9 sorted costs it takes index 4. Two sides of 9
// repetitions at 0.05 s each come to about 0.9 s of measuring per figure.
constexpr int kRepetitions = 9;
constexpr double kSecondsPerRepetition = 0.05;

struct tDefinition {
   double limit;
   tFigure::tBenchmark subject;
   tFigure::tBenchmark baseline;
};

// Figures are static objects in several source files, and the order in which those are initialized
// is unspecified. A local static is built on first use, so the map exists whichever figure
// registers first.
std::map<std::string, tDefinition>& figures()
{
   static std::map<std::string, tDefinition> byName;
   return byName;
}

/// Keeps the cost that each run of one benchmark reports.
class tCosts : public benchmark::BenchmarkReporter {
public:
   void measure(tFigure::tBenchmark const& function)
   {
      // The library keeps what was registered before, and would otherwise run the earlier
      // benchmarks again and add their costs to this object.
      benchmark::ClearRegisteredBenchmarks();
      benchmark::RegisterBenchmark("figure", function)->MinTime(kSecondsPerRepetition)->UseRealTime();
      benchmark::RunSpecifiedBenchmarks(this);
   }

   double median()
   {
      std::ranges::sort(_costs);
      return _costs[_costs.size() / 2];
   }

   char const* unit() const { return _unit; }

private:
   bool ReportContext(Context const&) override { return true; }

   void ReportRuns(std::vector<Run> const& runs) override
   {
      for (Run const& run : runs) {
         // A benchmark that called SkipWithError ends the whole program here, so its figure prints
         // no line and the ones after it are not measured.
         if (run.error_occurred) {
            std::fprintf(stderr, "benchmark failed: %s\n", run.error_message.c_str());
            std::exit(EXIT_FAILURE);
         }
         if (run.counters.contains("bytes")) {
            _unit = "bytes";
            _costs.push_back(run.counters.at("bytes"));
         } else {
            // Without a count the divisor is 1 and the cost is that of the iteration. With 100
            // items, an iteration of 50,000 ns costs 500.
            double const items = run.counters.contains("items") ? run.counters.at("items").value : 1;
            _costs.push_back(run.GetAdjustedRealTime() / items);
         }
      }
   }

   std::vector<double> _costs;
   char const* _unit = "ns";
};

void printFigure(std::string const& name, tDefinition const& figure)
{
   // Taking turns lets a change in the machine's load hit both sides alike.
   tCosts subject, baseline;
   for (int repetition = 0; repetition < kRepetitions; ++repetition) {
      subject.measure(figure.subject);
      baseline.measure(figure.baseline);
   }
   double const ratio = subject.median() / baseline.median();
   std::printf("%-17s %6.2f %4g %-4s  %.1f %s against %.1f %s\n", name.c_str(), ratio, figure.limit,
               ratio <= figure.limit ? "ok" : "over", subject.median(), subject.unit(), baseline.median(),
               baseline.unit());
   std::fflush(stdout);
}

} // namespace

tFigure::tFigure(char const* name, double limit, tBenchmark subject, tBenchmark baseline)
{
   // The name is the key: a second figure of the same name replaces the first, and figures are
   // printed in the order of their names.
   figures()[name] = {limit, std::move(subject), std::move(baseline)};
}

void countPerItem(benchmark::State& state, double items) { state.counters["items"] = items; }

void countBytes(benchmark::State& state, double bytes) { state.counters["bytes"] = bytes; }

int main(int argc, char** argv)
{
   // With a second thread in the process, glibc takes the locking paths that a real program would pay for.
   std::thread{pause}.detach();

   std::string const prefix = argc > 1 ? argv[1] : "";
   // The library is shown the program's name alone, so it does not take the prefix for an option
   // of its own.
   int libraryArguments = 1;
   benchmark::Initialize(&libraryArguments, argv);

   bool found = false;
   for (auto const& [name, figure] : figures()) {
      if (!name.starts_with(prefix)) continue;
      printFigure(name, figure);
      found = true;
   }
   if (!found) std::fprintf(stderr, "no figure starts with '%s'\n", prefix.c_str());
   return found ? EXIT_SUCCESS : EXIT_FAILURE;
}
