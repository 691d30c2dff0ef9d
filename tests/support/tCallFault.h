#pragma once

#include "os/machine.h"

#include <functional>
#include <string>

/// Makes the n-th of some platform calls fail, alone or with all that follow. `underCallFailures` hands one out for
/// every n:
///
///     underCallFailures(nSim::kSemGive, [&](tCallFault& fault) {
///        fault.during([&] { thing.wake(); });
///        EXPECT_TRUE(thing.isAwake());
///     });
class tCallFault {
public:
   tCallFault(std::uint32_t calls, std::uint64_t nth, nSim::tRepeat repeat) : _calls{calls}, _nth{nth}, _repeat{repeat}
   {}

   /// Only the calls made while `work` runs, by whichever task, are counted and fail. The count goes on over calls.
   void during(std::function<void()> const& work);

   /// Whether a call has failed so far.
   bool struck() const { return _seen >= _nth; }

   std::string describe() const;

private:
   std::uint32_t _calls;
   std::uint64_t _nth;
   nSim::tRepeat _repeat;
   std::uint64_t _seen = 0;
};

/// Runs `scenario` again and again, so that each of `calls` within its `fault.during` fails once alone and once with
/// all that follow, until a run in which none failed. Stops at the first run that fails, and names it.
void underCallFailures(std::uint32_t calls, std::function<void(tCallFault& fault)> const& scenario);
