#pragma once

#include "os/machine.h"

/// Makes the n-th allocation fail. `tModuleTest::underAllocationFailures` hands one out for every n:
///
///     underAllocationFailures([&](tAllocationFault& fault) {
///        i32 status = 0;
///        iThing* thing = nullptr;
///        fault.during([&] { thing = createThing(&status); });
///        EXPECT_EQ(status, fault.struck() ? kStatusMemoryFull : 0);
///        destroyThing(thing);
///     });
///
/// A heap that cannot have the region it wants asks for a smaller one, so a failure of the platform may go unnoticed.
class tAllocationFault {
public:
   enum tSource { kPlatform, kModuleHeaps };

#ifdef QVZOR_CHECKED
   static constexpr tSource kSources[]{kModuleHeaps, kPlatform};
#else
   /// Only the checked build has a way to fail an allocation for which a heap has room.
   static constexpr tSource kSources[]{kPlatform};
#endif

   tAllocationFault(tSource source, std::uint64_t nth, nSim::tRepeat repeat)
      : _source{source}, _nth{nth}, _repeat{repeat}
   {}

   /// Only allocations made while `work` runs, by whichever task, are counted and fail. The count goes on over calls.
   void during(std::function<void()> const& work);

   /// Whether an allocation has failed so far.
   bool struck() const { return _seen >= _nth; }

   /// Whether the allocations after the one that fails succeed again.
   bool isOnce() const { return _repeat == nSim::tRepeat::kOnce; }

   std::string describe() const;

private:
   void _failPlatformDuring(std::function<void()> const& work);
   void _failHeapsDuring(std::function<void()> const& work);

   tSource _source;
   std::uint64_t _nth;
   nSim::tRepeat _repeat;
   std::uint64_t _seen = 0;
};
