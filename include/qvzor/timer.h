// Time units, stopwatches and timeouts.
//
// An object has no lock: one task uses it at a time. Any context may call, except that only a task can sleep, or
// create and destroy the handles of the plain functions.
#pragma once

#include <qvzor/int64.h>
#include <qvzor/status.h>

enum tTimerTimeUnit : i32 {
   kTimerPicoseconds,
   kTimerNanoseconds,
   kTimerMicroseconds,
   kTimerMilliseconds,
   kTimerSeconds,
   kTimerMinutes,
   kTimerHours,
   kTimerInvalidUnit = i32(0xEFFFFFFF), ///< The answer under a negative status.
};

class tTimerUtility {
public:
   /// Truncates toward a coarser unit and wraps toward a finer one; kStatusInvalidValue for an unknown unit. Between
   /// equal units the value comes back whatever the status.
   static u64 convert(u64 value, tTimerTimeUnit from, tTimerTimeUnit to, i32* status = nullptr);
};

enum tTimerTimebaseKind : u32 { kTimerTimebaseEfficient, kTimerTimebasePrecise };
enum tTimerTimeWasterKind : u32 { kTimerTimeWasterSleep, kTimerTimeWasterSpin };

/// A clock, as a counter of steps of a known length. On VxWorks both kinds count on the monotonic clock, from the
/// system's start: it only moves forward, and setting the time of day leaves it alone, so every timer, timeout and
/// timed notifier measures elapsed time. The time of day is `tZORSysInfo::getTime`, on the real-time clock.
template <tTimerTimebaseKind kKind>
class tTimerTimebase {
public:
   tTimerTimeUnit getResolutionTimeUnit(i32* status = nullptr) const;
   u64 getResolutionValue(i32* status = nullptr) const;
   u64 getCounterValue(i32* status = nullptr) const;
};

using tTimerTimebaseEfficient = tTimerTimebase<kTimerTimebaseEfficient>;
using tTimerTimebasePrecise = tTimerTimebase<kTimerTimebasePrecise>;

/// Waits by giving up the processor.
class tTimerTimeWasterSleep {
public:
   tTimerTimeUnit getResolutionTimeUnit(i32* status = nullptr) const;
   u32 getResolutionTimeValue(i32* status = nullptr) const;

   /// False at interrupt level.
   bool canSleepNow(i32* status = nullptr) const;

   /// kStatusSleepFailed when the sleep is cut short.
   void sleep(u64 duration, tTimerTimeUnit unit, i32* status = nullptr) const;
};

/// Does not wait at all, so a timeout polls the clock.
class tTimerTimeWasterSpin {
public:
   tTimerTimeUnit getResolutionTimeUnit(i32* = nullptr) const { return kTimerPicoseconds; }
   u32 getResolutionTimeValue(i32* status = nullptr) const { return tStatus{status}.failed() ? 0 : 1; }
   bool canSleepNow(i32* status = nullptr) const { return tStatus{status}.succeeded(); }
   void sleep(u64, tTimerTimeUnit, i32* = nullptr) const {}
};

/// A stopwatch that adds up the spans between `start` and `stop`. Should the platform's clock ever go back, a span
/// counts as nothing and gives kWarningClockBehind.
template <typename tTimebase>
class tTimer {
public:
   explicit tTimer(i32* status = nullptr);
   tTimer(bool startNow, i32* status);

   /// kStatusInvalidOperation when already running.
   void start(i32* status = nullptr);

   /// Works whatever the status. kStatusInvalidOperation when not running.
   void stop(i32* status = nullptr);

   /// Stops the timer and forgets the elapsed time, whatever the status. It does not start again by itself.
   void reset(i32* status = nullptr);

   bool isRunning() const { return _running; }
   u64 getElapsedTime(tTimerTimeUnit unit, i32* status = nullptr) const;

   /// Reads the timebase's clock itself, the time since the system's start; several tasks may do so at once.
   u64 getSystemClock(tTimerTimeUnit unit, i32* status = nullptr) const;

   tTimebase const& _getTimebase() const { return _timebase; }

private:
   u64 _readClock(i32* status) const;
   u64 _spanUntil(u64 now, tStatus& status) const;

   tTimebase _timebase;
   u64 _startTime;
   u64 _accumulatedTime;
   bool _running = false;
};

/// A timer with a deadline on its elapsed time. The deadline is one clock step later than asked, so that it never
/// passes early.
template <typename tTimebase, typename tTimeWaster>
class tTimerTimeout : public tTimer<tTimebase> {
public:
   /// Without a deadline: `setTimeout` and `start` follow.
   explicit tTimerTimeout(i32* status = nullptr);
   tTimerTimeout(u64 duration, tTimerTimeUnit unit, bool startNow, i32* status);

   /// kStatusInvalidOperation while running.
   void setTimeout(u64 duration, tTimerTimeUnit unit, i32* status = nullptr);

   /// True also under a negative status, so that a polling loop ends.
   bool isTimeout(i32* status = nullptr) const;
   u64 getRemainingTime(tTimerTimeUnit unit, i32* status = nullptr) const;

   /// Waits for the deadline and returns whether it has passed. kStatusNotAvailable when not running;
   /// kStatusInvalidOperation when it would have to sleep at interrupt level.
   bool waitForTimeout(i32* status = nullptr) const;

   tTimeWaster const& _getTimeWaster() const { return _timeWaster; }

private:
   void _setDeadline(u64 duration, tTimerTimeUnit unit, i32* status);

   u64 _deadline;
   tTimerTimeUnit _deadlineUnit = kTimerPicoseconds;
   tTimeWaster _timeWaster;
};

/// A timeout whose scope lasts at least until the deadline: if it is still running, its destructor waits.
template <typename tTimebase, typename tTimeWaster>
class tTimerGuaranteedTimeout : public tTimerTimeout<tTimebase, tTimeWaster> {
public:
   tTimerGuaranteedTimeout(u64 duration, tTimerTimeUnit unit, bool startNow, i32* status)
      : tTimerTimeout<tTimebase, tTimeWaster>{duration, unit, startNow, status}
   {}

   /// Starts at once.
   tTimerGuaranteedTimeout(u64 duration, tTimerTimeUnit unit, i32* status = nullptr)
      : tTimerGuaranteedTimeout{duration, unit, true, status}
   {}

   ~tTimerGuaranteedTimeout()
   {
      if (this->isRunning()) this->waitForTimeout();
   }
};

/// A handle made with an unknown kind holds no timer. Like a null one, it does nothing, has timed out, and otherwise
/// answers 0 or kTimerInvalidUnit.
struct tTimerHandle;
struct tTimerTimeoutHandle;

extern "C" {
/// Converts in place, and returns the new value.
u64 tTimerConvert(u64* value, tTimerTimeUnit from, tTimerTimeUnit to, i32* status);

tTimerHandle* tTimer_createTimer(tTimerTimebaseKind timebase, u32 startNow, i32* status);
void tTimer_destroyTimer(tTimerHandle* timer);
void tTimer_start(tTimerHandle* timer, i32* status);
void tTimer_stop(tTimerHandle* timer, i32* status);
void tTimer_reset(tTimerHandle* timer);
u32 tTimer_isRunning(tTimerHandle* timer);
u64 tTimer_getElapsedTime(tTimerHandle* timer, tTimerTimeUnit unit, i32* status);
u64 tTimer_getSystemClock(tTimerHandle* timer, tTimerTimeUnit unit, i32* status);
tTimerTimeUnit tTimer_getResolutionTimeUnit(tTimerHandle* timer, i32* status);
u64 tTimer_getResolutionValue(tTimerHandle* timer, i32* status);
u64 tTimer_getCounterValue(tTimerHandle* timer, i32* status);

tTimerTimeoutHandle* tTimerTimeout_createTimeout(tTimerTimebaseKind timebase, tTimerTimeWasterKind waster,
                                                 u64 const* duration, tTimerTimeUnit unit, u32 startNow, i32* status);

/// The same as `tTimerTimeout_createTimeout`, since `tTimerTimeout_destroyTimeout` never waits.
tTimerTimeoutHandle* tTimerTimeout_createGuaranteedTimeout(tTimerTimebaseKind timebase, tTimerTimeWasterKind waster,
                                                           u64 const* duration, tTimerTimeUnit unit, u32 startNow,
                                                           i32* status);
void tTimerTimeout_destroyTimeout(tTimerTimeoutHandle* timeout);
void tTimerTimeout_setTimeout(tTimerTimeoutHandle* timeout, u64 const* duration, tTimerTimeUnit unit, i32* status);
void tTimerTimeout_start(tTimerTimeoutHandle* timeout, i32* status);
void tTimerTimeout_stop(tTimerTimeoutHandle* timeout, i32* status);
void tTimerTimeout_reset(tTimerTimeoutHandle* timeout);
u32 tTimerTimeout_isRunning(tTimerTimeoutHandle* timeout);
u64 tTimerTimeout_getElapsedTime(tTimerTimeoutHandle* timeout, tTimerTimeUnit unit, i32* status);
u64 tTimerTimeout_getSystemClock(tTimerTimeoutHandle* timeout, tTimerTimeUnit unit, i32* status);
u32 tTimerTimeout_isTimeout(tTimerTimeoutHandle* timeout, i32* status);
u64 tTimerTimeout_getRemainingTime(tTimerTimeoutHandle* timeout, tTimerTimeUnit unit, i32* status);
u32 tTimerTimeout_waitForTimeout(tTimerTimeoutHandle* timeout, i32* status);
tTimerTimeUnit tTimerTimeout_getResolutionTimeUnit(tTimerTimeoutHandle* timeout, i32* status);
u64 tTimerTimeout_getResolutionValue(tTimerTimeoutHandle* timeout, i32* status);
u64 tTimerTimeout_getCounterValue(tTimerTimeoutHandle* timeout, i32* status);
tTimerTimeUnit tTimerTimeout_getSleepResolutionTimeUnit(tTimerTimeoutHandle* timeout, i32* status);
u32 tTimerTimeout_getSleepResolutionValue(tTimerTimeoutHandle* timeout, i32* status);
u32 tTimerTimeout_canSleepNow(tTimerTimeoutHandle* timeout, i32* status);
}
