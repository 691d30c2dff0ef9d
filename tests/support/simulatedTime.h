#pragma once

#include "os/machine.h"

#include <string>

/// How much simulated time `work` takes.
nSim::tDuration timeTakenBy(auto work)
{
   auto const start = nSim::now();
   work();
   return nSim::now() - start;
}

/// Runs `handler` at interrupt level, and returns once it has run.
inline void inInterrupt(std::function<void()> handler)
{
   nSim::interruptAfter({}, std::move(handler));
   nSim::settle();
}

/// Where the time of day stands as a case begins, and how far a time service sets it in mid-case: ahead, as at boot,
/// or back, by an hour or by decades. The last case begins just before the 32-bit seconds of the time of day wrap.
struct tTimeOfDayStep {
   nSim::tDuration start, step;
};

inline constexpr tTimeOfDayStep kTimeOfDaySteps[]{
   {std::chrono::seconds{1'700'000'000}, std::chrono::hours{1}},
   {std::chrono::seconds{1'700'000'000}, -std::chrono::hours{1}},
   {{}, std::chrono::seconds{1'700'000'000}},
   {std::chrono::seconds{1'700'000'000}, -std::chrono::seconds{1'600'000'000}},
   {std::chrono::seconds{0xFFFF'FFFF} + std::chrono::milliseconds{990}, {}},
};

inline std::string describe(tTimeOfDayStep const& change)
{
   return "time of day " + std::to_string(change.start / std::chrono::milliseconds{1}) + " ms, set by " +
          std::to_string(change.step / std::chrono::milliseconds{1}) + " ms";
}

/// Sets the time of day ahead or back by `step`.
inline void setTimeOfDayBy(nSim::tDuration step) { nSim::setTimeOfDay(nSim::timeOfDay() + step); }
