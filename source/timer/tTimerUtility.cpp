/*
 * Converts times between units with a table of whole-number factors worked out at compile time.
 */
#include "util/isUsable.h"

#include <qvzor/timer.h>

#include <algorithm>
#include <array>

namespace {

// Indexed by tTimerTimeUnit, so the entries must follow the order of its enumerators, finest
// first.
constexpr std::array<std::uint64_t, kTimerHours + 1> kPicosecondsPerUnit{
   1, 1'000, 1'000'000, 1'000'000'000, 1'000'000'000'000, 60'000'000'000'000, 3'600'000'000'000'000};

/// For any two units, how many of the finer make one of the coarser.
constexpr auto kConversionTable = [] {
   std::array<std::array<std::uint64_t, kPicosecondsPerUnit.size()>, kPicosecondsPerUnit.size()> table{};
   for (std::size_t from = 0; from < table.size(); ++from) {
      for (std::size_t to = 0; to < table.size(); ++to) {
         table[from][to] = kPicosecondsPerUnit[std::max(from, to)] / kPicosecondsPerUnit[std::min(from, to)];
      }
   }
   return table;
}();

bool isKnown(tTimerTimeUnit unit) { return unit >= kTimerPicoseconds && unit <= kTimerHours; }

} // namespace

u64 tTimerUtility::convert(u64 value, tTimerTimeUnit from, tTimerTimeUnit to, i32* callerStatus)
{
   // Equal units return the value before the status or the unit is looked at, even after an
   // earlier failure.
   if (from == to) return value;

   tStatus status{callerStatus};
   if (!isKnown(from) || !isKnown(to)) status.set(kStatusInvalidValue);
   if (status.failed()) return 0;

   std::uint64_t const factor = kConversionTable[from][to];
   // Going to a coarser unit drops the remainder: 1,999 microseconds become 1 millisecond.
   return from > to ? value * factor : value / factor;
}

u64 tTimerConvert(u64* value, tTimerTimeUnit from, tTimerTimeUnit to, i32* status)
{
   if (!isUsable(value, status)) return 0;
   // The result replaces the caller's value too, so a failed conversion leaves 0 there.
   return *value = tTimerUtility::convert(*value, from, to, status);
}
