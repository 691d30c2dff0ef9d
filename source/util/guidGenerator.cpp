/*
 * Makes time-based identifiers out of a clock reading, a clock sequence and random node bytes. One
 * generator, guarded by one lock, serves the whole program: it has to remember the last stamp so
 * that no two identifiers repeat a stamp under the same sequence. tSSGUIDInit() must open the lock
 * before the first identifier is asked for, and until then requests fail.
 */
#include "sync/tInPlaceMutex.h"
#include "util/tField.h"
#include "util/timeOfDay.h"
#include "util/utilInit.h"

#include <qvzor/guid.h>
#include <qvzor/sysInfo.h>
#include <qvzor/timer.h>

#include <limits>

namespace {

/// A time stamp counts intervals of 100 ns since 1582-10-15.
constexpr u32 kIntervalsPerSecond = 10'000'000;
constexpr std::uint64_t kIntervalsBefore1904 = 0x0168'1E75'1F3E'0000;

// In the high word of a time stamp.
constexpr tField kTimeMid{.shift = 0, .bits = 16};
constexpr tField kTimeHigh{.shift = 16, .bits = 12};

constexpr tField kClockSequence{.shift = 0, .bits = 14};
constexpr tField kClockSequenceHigh{.shift = 8, .bits = 6};

// Fills the top four bits of its word, which the 12 bits of kTimeHigh leave free.
constexpr u16 kTimeBasedVersion = 0x1000;
constexpr u8 kStandardVariant = 0x80;
constexpr u8 kRandomNodeMark = 0x80;

std::uint64_t readTimeStamp(tStatus& status)
{
   constexpr i128 kLargest = i128::fromParts(std::numeric_limits<std::int64_t>::max(), 0);
   constexpr i128 kSmallest = i128::fromParts(std::numeric_limits<std::int64_t>::min(), 0);

   i128 const seconds = tZORSysInfo::getTime(status);
   i128 intervals = seconds * kIntervalsPerSecond;
   // A product too large for its type shows up as a changed sign.
   if (intervals.isNegative() != seconds.isNegative()) status.set(kStatusOverflow);
   i128RoundToInteger(kRoundToNearestEven, kLargest, kSmallest, intervals, status);
   return intervals.integerPart() + kIntervalsBefore1904;
}

class tGUIDGenerator {
public:
   tSSGUID generate(tStatus& status)
   {
      std::uint64_t const stamp = _awaitUnusedTimeStamp(status);
      if (status.failed()) return {};

      // The first identifier draws a random sequence. Later, a clock that went back moves on to
      // the next sequence, since its stamps may have been used before.
      if (_clockSequence == kNotChosen)
         _clockSequence = kClockSequence(_random());
      else if (stamp < _lastTimeStamp)
         _clockSequence = kClockSequence(_clockSequence + 1);

      // Three identifiers made at stamp 1000 carry 1000, 1001 and 1002.
      _guidsThisTick = stamp == _lastTimeStamp ? _guidsThisTick + 1 : 0;
      _lastTimeStamp = stamp;
      return _compose(stamp + _guidsThisTick);
   }

private:
   // Marks both the clock sequence and the seed as not yet set.
   static constexpr u32 kNotChosen = 0;
   static constexpr u32 kFeedbackTaps = 0x80000057;
   static constexpr u32 kShiftsPerDraw = 31;

   /// Identifiers made within one tick borrow the stamps that follow it, so a clock that has moved must be past those.
   std::uint64_t _awaitUnusedTimeStamp(tStatus& status) const
   {
      std::uint64_t stamp = readTimeStamp(status);
      // After those three, a clock at 1001 or 1002 has to wait and one at 1003 may go on. At 1000
      // the borrowing continues, and an earlier stamp gets a new clock sequence.
      while (status.succeeded() && stamp > _lastTimeStamp && stamp <= _lastTimeStamp + _guidsThisTick) {
         // One millisecond is 10,000 intervals. The generator's lock is held meanwhile, so other
         // callers wait too.
         tTimerTimeWasterSleep{}.sleep(1, kTimerMilliseconds, status);
         stamp = readTimeStamp(status);
      }
      return stamp;
   }

   tSSGUID _compose(u64 time)
   {
      tSSGUID guid{
         .timeLow = time.low,
         .timeMid = u16(kTimeMid.of(time.high)),
         .timeHighAndVersion = u16(kTimeHigh.of(time.high) | kTimeBasedVersion),
         .clockSequenceHigh = u8(kClockSequenceHigh.of(_clockSequence) | kStandardVariant),
         .clockSequenceLow = u8(_clockSequence),
      };
      for (u8& byte : guid.node) byte = u8(_random());
      guid.node[0] |= kRandomNodeMark;
      return guid;
   }

   /// A Galois shift register, seeded from the clock.
   u32 _random()
   {
      // Zero must not be the seed: the register would shift zeros forever.
      if (_seed == kNotChosen) _seed = timeOfDayIn(kTimerMilliseconds).low;

      u32 const value = _seed;
      // A single shift would leave most bits of the next value equal to this one's, merely moved
      // by a place.
      for (u32 shift = 0; shift < kShiftsPerDraw; ++shift) _seed = _seed >> 1 ^ (_seed & 1 ? kFeedbackTaps : 0);
      return value;
   }

   std::uint64_t _lastTimeStamp = 0;
   u32 _guidsThisTick = 0; ///< Those made with the last stamp, after the first.
   u32 _clockSequence = kNotChosen;
   u32 _seed = kNotChosen;
};

constinit tInPlaceMutex sGeneratorLock;
constinit tGUIDGenerator sGenerator;

} // namespace

i32 tSSGUIDInit(void*)
{
   // Done before the lock opens, while generateGUID() still refuses callers.
   sGenerator = {};
   return sGeneratorLock.open();
}

i32 tSSGUIDCleanup(void*)
{
   if (!sGeneratorLock.isOpen()) return kStatusInvalidObject;

   sGeneratorLock.close();
   return kStatusSuccess;
}

tSSGUID tSSGUID::generateGUID(i32* callerStatus)
{
   tStatus status{callerStatus};
   if (!sGeneratorLock.isOpen()) status.set(kStatusInvalidObject);
   if (status.failed()) return {};

   // Covers the stamp, the sequence and the seed together, as each identifier reads and changes
   // all of them.
   tScopedLock held{sGeneratorLock};
   return sGenerator.generate(status);
}

tSSGUID tSSGUID_generateGUID(i32* status) { return tSSGUID::generateGUID(status); }
