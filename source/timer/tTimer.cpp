/*
 * Measures time on a timebase chosen at compile time, and builds timeouts on top of that
 * measurement. A timer keeps the sum of its finished runs plus the start of the current one, both
 * in the timebase's unit, and converts only when a caller asks. A timeout adds a deadline in the
 * same unit, padded for the coarseness of the clock, and compares the elapsed time with it.
 * Waiting repeats that comparison around the time waster's sleep. Nothing here locks, so a timer
 * shared between threads needs a lock outside.
 */
#include <qvzor/timer.h>

template <typename tTimebase>
tTimer<tTimebase>::tTimer(i32*)
{}

template <typename tTimebase>
tTimer<tTimebase>::tTimer(bool startNow, i32* status)
{
   if (startNow) start(status);
}

template <typename tTimebase>
void tTimer<tTimebase>::start(i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;
   // Refused rather than restarted, since a new start time would drop the run in progress.
   if (_running) return status.set(kStatusInvalidOperation);

   _startTime = _readClock(status);
   _running = true;
}

template <typename tTimebase>
void tTimer<tTimebase>::stop(i32* callerStatus)
{
   tStatus status{callerStatus};
   if (!_running) return status.set(kStatusInvalidOperation);

   // The clock is read without the caller's status: a timebase given a failed one answers 0, and
   // the run would be lost. A timer can thus be stopped after an earlier error.
   _accumulatedTime += _spanUntil(_readClock(nullptr), status);
   _startTime = 0;
   _running = false;
}

template <typename tTimebase>
void tTimer<tTimebase>::reset(i32*)
{
   _startTime = _accumulatedTime = 0;
   _running = false;
}

template <typename tTimebase>
u64 tTimer<tTimebase>::getElapsedTime(tTimerTimeUnit unit, i32* callerStatus) const
{
   tStatus status{callerStatus};
   u64 elapsed = _accumulatedTime;
   // A stopped timer answers with its finished runs alone. After runs of 3 s and 2 s that is 5 s,
   // however long the pause between them was.
   if (_running) elapsed += _spanUntil(_readClock(status), status);
   if (status.failed()) return 0;

   return tTimerUtility::convert(elapsed, _timebase.getResolutionTimeUnit(), unit, status);
}

template <typename tTimebase>
u64 tTimer<tTimebase>::getSystemClock(tTimerTimeUnit unit, i32* status) const
{
   return tTimerUtility::convert(_readClock(status), _timebase.getResolutionTimeUnit(), unit, status);
}

template <typename tTimebase>
u64 tTimer<tTimebase>::_readClock(i32* status) const
{
   return _timebase.getCounterValue(status) * _timebase.getResolutionValue();
}

template <typename tTimebase>
u64 tTimer<tTimebase>::_spanUntil(u64 now, tStatus& status) const
{
   // The subtraction is unsigned, so a reading of 90 after a start at 100 would wrap to an
   // enormous span. It counts as 0 instead, with a warning.
   if (now < _startTime) return status.set(kWarningClockBehind, u64{});
   return now - _startTime;
}

template <typename tTimebase, typename tTimeWaster>
tTimerTimeout<tTimebase, tTimeWaster>::tTimerTimeout(i32* status) : tTimer<tTimebase>{status}
{}

template <typename tTimebase, typename tTimeWaster>
tTimerTimeout<tTimebase, tTimeWaster>::tTimerTimeout(u64 duration, tTimerTimeUnit unit, bool startNow, i32* status)
   : tTimer<tTimebase>{startNow, status}
{
   // The base class may have started the timer by now, and setTimeout() would refuse a running
   // one.
   _setDeadline(duration, unit, status);
}

template <typename tTimebase, typename tTimeWaster>
void tTimerTimeout<tTimebase, tTimeWaster>::setTimeout(u64 duration, tTimerTimeUnit unit, i32* status)
{
   if (this->isRunning()) return tStatus{status}.set(kStatusInvalidOperation);
   _setDeadline(duration, unit, status);
}

template <typename tTimebase, typename tTimeWaster>
bool tTimerTimeout<tTimebase, tTimeWaster>::isTimeout(i32* callerStatus) const
{
   tStatus status{callerStatus};
   // A failure counts as a timeout so that loops polling this end. The elapsed time must be asked
   // first, as that call may set the failure.
   return this->getElapsedTime(_deadlineUnit, status) >= _deadline || status.failed();
}

template <typename tTimebase, typename tTimeWaster>
u64 tTimerTimeout<tTimebase, tTimeWaster>::getRemainingTime(tTimerTimeUnit unit, i32* callerStatus) const
{
   tStatus status{callerStatus};
   u64 const elapsed = this->getElapsedTime(unit, status);
   u64 const deadline = tTimerUtility::convert(_deadline, _deadlineUnit, unit, status);
   // Both times are cut to whole units first, so this can be 0 before the timeout: 1.2 ms into a
   // deadline of 1.9 ms, it gives 1 - 1 = 0 in milliseconds.
   return status.succeeded() && deadline > elapsed ? deadline - elapsed : 0;
}

template <typename tTimebase, typename tTimeWaster>
bool tTimerTimeout<tTimebase, tTimeWaster>::waitForTimeout(i32* callerStatus) const
{
   tStatus status{callerStatus};
   // The elapsed time of a stopped timer stands still, so the loop below might never end.
   if (!this->isRunning()) return status.set(kStatusNotAvailable, false);

   tTimerTimeUnit const unit = _timeWaster.getResolutionTimeUnit();
   while (!isTimeout(status)) {
      if (!_timeWaster.canSleepNow(status)) return status.set(kStatusInvalidOperation, false);
      _timeWaster.sleep(getRemainingTime(unit, status), unit, status);
   }
   return status.succeeded();
}

template <typename tTimebase, typename tTimeWaster>
void tTimerTimeout<tTimebase, tTimeWaster>::_setDeadline(u64 duration, tTimerTimeUnit unit, i32* callerStatus)
{
   tStatus status{callerStatus};
   tTimerTimeUnit const clockUnit = this->_getTimebase().getResolutionTimeUnit();
   std::uint64_t const step = this->_getTimebase().getResolutionValue();
   std::uint64_t const asked = tTimerUtility::convert(duration, unit, clockUnit, status);
   if (status.failed()) return;

   // The timer may have started at the very end of a step, and the conversion may have cut a little off.
   bool const mayBeCut = clockUnit > unit && asked % step == 0;
   // With a step of 1,000 ns, a timer started at 999 reads 0 and would seem to reach 5,000 after
   // only 4,001 ns; a deadline of 6,000 prevents that. The second step covers a cut fraction,
   // which matters only when the converted duration falls exactly on a step.
   std::uint64_t const padded = asked + (mayBeCut ? 2 * step : step);
   // A sum that wrapped would be a deadline already past, so the unpadded duration is kept.
   _deadline = padded < asked ? asked : padded;
   _deadlineUnit = clockUnit;
}

// The member templates are defined only in this file, so a new pairing of timebase and time waster
// needs its own line here to link.
template class tTimer<tTimerTimebaseEfficient>;
template class tTimer<tTimerTimebasePrecise>;
template class tTimerTimeout<tTimerTimebaseEfficient, tTimerTimeWasterSleep>;
template class tTimerTimeout<tTimerTimebaseEfficient, tTimerTimeWasterSpin>;
template class tTimerTimeout<tTimerTimebasePrecise, tTimerTimeWasterSleep>;
template class tTimerTimeout<tTimerTimebasePrecise, tTimerTimeWasterSpin>;
