/*
 * Makes chosen platform calls fail by their position in a count that spans several `during` calls,
 * and repeats a scenario with each position in turn.
 */
#include "support/tCallFault.h"

#include <gtest/gtest.h>

void tCallFault::during(std::function<void()> const& work)
{
   // With `_nth` 4 and 3 calls seen, the very next call fails. A fault that struck earlier is
   // armed again only if it repeats.
   if (!struck())
      nSim::failCall(_calls, _nth - _seen, _repeat);
   else if (_repeat == nSim::tRepeat::kFromThenOn)
      nSim::failCall(_calls, 1, _repeat);

   std::uint64_t const before = nSim::callCount(_calls);
   work();
   _seen += nSim::callCount(_calls) - before;
   nSim::stopFailing();
}

std::string tCallFault::describe() const
{
   char const* const name = _calls == nSim::kSemTake   ? "semaphore take"
                            : _calls == nSim::kSemGive ? "semaphore give"
                                                       : "call";
   return std::string{"failing "} + name + ' ' + std::to_string(_nth) +
          (_repeat == nSim::tRepeat::kOnce ? " alone" : " and all that follow");
}

void underCallFailures(std::uint32_t calls, std::function<void(tCallFault&)> const& scenario)
{
   for (auto const repeat : {nSim::tRepeat::kOnce, nSim::tRepeat::kFromThenOn}) {
      for (std::uint64_t nth = 1; !testing::Test::HasFailure(); ++nth) {
         tCallFault fault{calls, nth, repeat};
         SCOPED_TRACE(fault.describe());
         scenario(fault);
         // The n-th call never came, so the positions are used up: a scenario with two calls runs
         // for 1, 2 and 3.
         if (!fault.struck()) break;
      }
   }
}
