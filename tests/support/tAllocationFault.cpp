/*
 * Counts allocations while a piece of work runs and makes the chosen one fail, through the
 * simulated platform or through a hook in the module's heaps. `_seen` carries the count from one
 * `during` to the next.
 */
#include "support/tAllocationFault.h"

#include "pimm/checkedMemory.h"

void tAllocationFault::during(std::function<void()> const& work)
{
   if (_source == kPlatform)
      _failPlatformDuring(work);
   else
      _failHeapsDuring(work);
}

std::string tAllocationFault::describe() const
{
   return "failing allocation " + std::to_string(_nth) + (_source == kPlatform ? " of the platform" : " of the heaps") +
          (_repeat == nSim::tRepeat::kOnce ? " alone" : " and all that follow");
}

void tAllocationFault::_failPlatformDuring(std::function<void()> const& work)
{
   // The platform counts from now, so with `_nth` 5 and 3 seen, the second allocation from here
   // fails. Once struck, a repeating fault resumes at the first.
   if (!struck())
      nSim::failCall(nSim::kMalloc, _nth - _seen, _repeat);
   else if (_repeat == nSim::tRepeat::kFromThenOn)
      nSim::failCall(nSim::kMalloc, 1, _repeat);

   std::uint64_t const before = nSim::callCount(nSim::kMalloc);
   work();
   _seen += nSim::callCount(nSim::kMalloc) - before;
   nSim::stopFailing();
}

void tAllocationFault::_failHeapsDuring(std::function<void()> const& work)
{
#ifdef QVZOR_CHECKED
   static tAllocationFault* active;
   active = this;
   // The hook captures nothing and finds its fault through `active`.
   gAllocationFailureHook = [] {
      ++active->_seen;
      return active->_repeat == nSim::tRepeat::kOnce ? active->_seen == active->_nth : active->struck();
   };
   work();
   gAllocationFailureHook = nullptr;
#else
   work();
#endif
}
