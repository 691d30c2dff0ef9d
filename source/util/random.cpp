#include "util/timeOfDay.h"

#include <qvzor/random.h>

#include <array>
#include <utility>

namespace {

/// Knuth's subtractive method. It takes no lock: callers that overlap stir the table, but never index outside it.
class tSubtractiveGenerator {
public:
   bool isSeeded() const { return _isSeeded; }

   void seed(u32 value)
   {
      // The loop skips one slot, which keeps what the sequence before left there, so that a seeding does not in
      // general repeat an earlier one.
      u32 previous = value;
      u32 current = 1;
      for (u32 i = 0; i < kSize - 1; ++i) {
         _table[kSeedStride * i % kSize] = current;
         current = std::exchange(previous, current) - current;
      }

      for (u32 i = 0; i < kWarmUpPasses * kSize; ++i) _subtractPartner(i % kSize);
      _index = 0;
      _isSeeded = true;
   }

   u32 next()
   {
      u32 const index = (_index + 1) % kSize;
      _index = index;
      return _subtractPartner(index);
   }

private:
   static constexpr u32 kSize = 55;
   static constexpr u32 kPartnerDistance = 31;
   static constexpr u32 kSeedStride = 21;
   static constexpr u32 kWarmUpPasses = 4;

   u32 _subtractPartner(u32 index) { return _table[index] -= _table[(index + kPartnerDistance) % kSize]; }

   std::array<u32, kSize> _table{};
   u32 _index = 0;
   bool _isSeeded = false;
};

constinit tSubtractiveGenerator sGenerator;

/// Also before a seed is given, which then starts from what this seeding leaves.
void seedFromTheClockOnFirstUse()
{
   if (!sGenerator.isSeeded()) sGenerator.seed(timeOfDayIn(kTimerMicroseconds).low);
}

} // namespace

u32 ssRandom(u32 limit)
{
   seedFromTheClockOnFirstUse();
   u32 const value = sGenerator.next();
   return limit ? value % limit : 0;
}

void ssSeedRandom(u32 seed)
{
   seedFromTheClockOnFirstUse();
   sGenerator.seed(seed);
}
