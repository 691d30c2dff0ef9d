#include "sync/tOpenSync.h"
#include "thread/awaitRelease.h"
#include "util/isUsable.h"

#include <qvzor/thread.h>
#include <qvzor/timedNotifier.h>

#include <algorithm>
#include <limits>

namespace {

/// A deadline further off is awaited in pieces, each of which any clock can count in ticks.
constexpr u32 kLongestWaitMs = 3'600'000;

constexpr u32 kClockRetryMs = 1;

/// A deadline beyond the end of the clock must not come round into the past.
std::uint64_t later(std::uint64_t time, std::uint64_t duration)
{
   return time + std::min(duration, std::numeric_limits<std::uint64_t>::max() - time);
}

/// The first deadline after `deadline`, in steps of `period`, that is not before `now`.
std::uint64_t nextDeadline(std::uint64_t deadline, std::uint64_t period, std::uint64_t now)
{
   std::uint64_t const missedPeriods = period && now > deadline ? (now - deadline - 1) / period : 0;
   return later(later(deadline, missedPeriods * period), period);
}

} // namespace

class tTimedNotifierThread final : public iThread {
public:
   tTimedNotifierThread(tTimedNotifier& notifier, i32* status)
      : _wakeEvent{{.species = iSync::kEventAuto, .flags = kSyncAnyMode}, status}, _notifier{notifier}
   {}

   u32 threadMain(iThreadController*) override
   {
      while (!isStopping()) {
         auto const schedule = _notifier._currentSchedule();
         if (!schedule.isActive)
            awaitRelease(*_wakeEvent, kReleasePassMs);
         else if (_awaitDeadline(schedule.deadline))
            _notifier._fire(schedule.generation);
      }
      return 0;
   }

   /// Makes the thread look at the schedule again.
   void wake(i32* status = nullptr) { _wakeEvent->release(status); }

   void stop()
   {
      _stop = 1;
      wake();
   }

   bool isStopping() const { return _stop != 0; }

private:
   /// False when the wait ended before the deadline. A release that is lost meanwhile is seen as this wait ends.
   bool _awaitDeadline(u64 deadline)
   {
      tStatus status;
      u64 const now = _notifier._clock.getSystemClock(kTimerNanoseconds, status);
      if (status.failed()) return awaitRelease(*_wakeEvent, kClockRetryMs), false;
      if (deadline <= now) return true;

      std::uint64_t const remainingMs = tTimerUtility::convert(deadline - now, kTimerNanoseconds, kTimerMilliseconds);
      awaitRelease(*_wakeEvent, u32(std::min<std::uint64_t>(remainingMs, kLongestWaitMs)), status);
      return status.code() == kStatusTimeout && remainingMs <= kLongestWaitMs;
   }

   tOpenSync _wakeEvent;
   tSyncAtomicU32 _stop{0};
   tTimedNotifier& _notifier;
};

tTimedNotifier::tTimedNotifier(iTimedNotifierObserver* observer, u32 periodic, i32* callerStatus)
   : _observer{observer}, _isPeriodic{periodic != 0}
{
   tStatus status{callerStatus};
   if (!isUsable(observer, status)) return;

   _scheduleLock = syncOpen({.species = iSync::kIsrLock}, status);
   _observerMutex = syncOpen({.species = iSync::kMutex}, status);
   _thread = new tTimedNotifierThread{*this, status};
   if (!_thread) status.set(kStatusMemoryFull);
   _controller =
      tThreadControllerFactory::create({.thread = _thread, .priority = iThreadController::kPriorityHigh}, status);
}

tTimedNotifier::tTimedNotifier(iTimedNotifierObserver* observer, u32 periodic, u64 duration, tTimerTimeUnit unit,
                               u32 scheduleNow, i32* callerStatus)
   : tTimedNotifier{observer, periodic, callerStatus}
{
   tStatus status{callerStatus};
   setDuration(duration, unit, status);
   if (scheduleNow) schedule(status);
}

tTimedNotifier::~tTimedNotifier()
{
   if (_controller) {
      _thread->stop();
      _controller->join();
      tThreadControllerFactory::destroy(_controller);
   }
   delete _thread;
   syncClose(_observerMutex);
   syncClose(_scheduleLock);
}

void tTimedNotifier::setDuration(u64 duration, tTimerTimeUnit unit, i32* callerStatus)
{
   tStatus status{callerStatus};
   u64 const nanoseconds = tTimerUtility::convert(duration, unit, kTimerNanoseconds, status);
   if (_hasNoPeriod(nanoseconds)) status.set(kStatusInvalidValue);
   if (status.failed()) return;

   tScopedLock held{_scheduleLock};
   _duration = nanoseconds;
}

void tTimedNotifier::schedule(i32* callerStatus)
{
   tStatus status{callerStatus};
   if (!_controller) status.set(kStatusNotPossible);
   u64 const now = _clock.getSystemClock(kTimerNanoseconds, status);
   if (status.failed()) return;

   {
      tScopedLock held{_scheduleLock};
      if (_hasNoPeriod(_duration)) return status.set(kStatusInvalidValue);
      _schedule = {.deadline = later(now, _duration), .isActive = true, .generation = _schedule.generation + 1};
   }
   _thread->wake(status);
}

void tTimedNotifier::cancel(i32* status)
{
   if (tStatus{status}.failed() || !_controller) return;

   {
      tScopedLock noCallInProgress{_observerMutex};
      tScopedLock held{_scheduleLock};
      _schedule.isActive = false;
      ++_schedule.generation;
   }
   _thread->wake();
}

bool tTimedNotifier::isScheduled(i32*) const { return _currentSchedule().isActive; }

/// Its calls would come back to back, at a priority above every driver's, and no task below would run again.
bool tTimedNotifier::_hasNoPeriod(u64 duration) const { return _isPeriodic && duration == 0; }

tTimedNotifier::tSchedule tTimedNotifier::_currentSchedule() const
{
   tScopedLock held{_scheduleLock};
   return _schedule;
}

void tTimedNotifier::_fire(u32 generation)
{
   auto const isStillDue = [&] { return !_thread->isStopping() && _currentSchedule().generation == generation; };
   if (!isStillDue()) return;

   ++_observeCount;
   tScopedLock calling{_observerMutex};
   if (isStillDue()) _observer->observe(this);

   // Periods that passed during the call, or before the thread could make it, are not made up for. A clock that
   // cannot be read counts as on time.
   u64 const now = _clock.getSystemClock(kTimerNanoseconds);

   // A schedule made meanwhile, as by an observer that re-arms its notifier, stands as it is.
   tScopedLock held{_scheduleLock};
   if (_schedule.generation != generation) return;

   _schedule.isActive = _isPeriodic;
   _schedule.deadline = nextDeadline(_schedule.deadline, _duration, now);
}
