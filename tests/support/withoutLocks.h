#pragma once

#include "os/machine.h"

/// Runs `work` while every take of a semaphore fails, and hands back what it returns.
auto withoutLocks(auto work)
{
   nSim::failCall(nSim::kSemTake, 1, nSim::tRepeat::kFromThenOn);
   auto const result = work();
   nSim::stopFailing();
   return result;
}
