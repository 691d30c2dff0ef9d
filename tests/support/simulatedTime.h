#pragma once

#include "os/machine.h"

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
