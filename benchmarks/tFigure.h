#pragma once

#include <benchmark/benchmark.h>

#include <functional>

/// One line of `./dev bench`: the median cost of `subject` over that of `baseline`, and the limit of that ratio.
/// Define it as a static object.
///
/// The cost is the real time of one iteration, unless the benchmark calls one of the two functions below.
struct tFigure {
   using tBenchmark = std::function<void(benchmark::State&)>;

   tFigure(char const* name, double limit, tBenchmark subject, tBenchmark baseline);
};

/// Makes the cost that of one item, for an iteration that handles `items`.
void countPerItem(benchmark::State& state, double items);

/// Makes the cost a number of bytes instead of a time.
void countBytes(benchmark::State& state, double bytes);
