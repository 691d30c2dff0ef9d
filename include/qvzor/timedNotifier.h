// Calls an observer after a duration, once or periodically, on a thread of its own at `kPriorityHigh`.
//
// Durations count on the monotonic clock, so setting the time of day moves no call. A call may come up to a millisecond
// and a clock tick early. Periods count from the previous deadline, so they do not drift; those that pass while the
// observer runs late, or before its thread can run, are not made up for: the notifier goes on from the next period to
// come. For tasks only, unless an operation says otherwise.
#pragma once

#include <qvzor/atomic.h>
#include <qvzor/timer.h>

class iSync;
class iThreadController;
class tTimedNotifier;
class tTimedNotifierThread;

class iTimedNotifierObserver {
public:
   /// May schedule and cancel the notifier, but not destroy it.
   virtual void observe(tTimedNotifier* notifier) = 0;
   virtual ~iTimedNotifierObserver() = default;
};

class tTimedNotifier {
public:
   /// The observer must outlive the notifier. One that could not be made, as without an observer or a thread, can only
   /// be destroyed: `schedule` gives kStatusNotPossible. A periodic notifier needs a duration of at least a nanosecond:
   /// the long form refuses a shorter one as `setDuration` does, and `schedule` refuses a periodic notifier whose
   /// duration was never set.
   tTimedNotifier(iTimedNotifierObserver* observer, u32 periodic, i32* status = nullptr);
   tTimedNotifier(iTimedNotifierObserver* observer, u32 periodic, u64 duration, tTimerTimeUnit unit, u32 scheduleNow,
                  i32* status = nullptr);

   /// Waits for a call in progress, but not for a deadline.
   ~tTimedNotifier();

   tTimedNotifier(tTimedNotifier const&) = delete;
   tTimedNotifier& operator=(tTimedNotifier const&) = delete;

   /// Counts from the next `schedule` or period. A one-shot notifier of 0 calls its observer at once; a periodic one
   /// refuses less than a nanosecond with kStatusInvalidValue and keeps its duration. Any context may call.
   void setDuration(u64 duration, tTimerTimeUnit unit, i32* status = nullptr);

   /// Starts the duration from now, also if it was already running. Any context may call.
   void schedule(i32* status = nullptr);

   /// Waits for a call in progress, unless made from it. No further call follows.
   void cancel(i32* status = nullptr);

   /// Any context may call these. The count is of the deadlines reached, even if one was cancelled before its call.
   bool isScheduled(i32* status = nullptr) const;
   u32 getObserveCount() const { return _observeCount; }

private:
   friend class tTimedNotifierThread;

   struct tSchedule {
      u64 deadline; ///< In nanoseconds of the clock.
      bool isActive = false;
      u32 generation = 0; ///< Raised by `schedule` and `cancel`, so that the thread sees when its deadline is stale.
   };

   bool _hasNoPeriod(u64 duration) const;
   tSchedule _currentSchedule() const;
   void _fire(u32 generation);

   iTimedNotifierObserver* _observer;
   bool _isPeriodic;
   tSyncAtomicU32 _observeCount{0};
   tTimer<tTimerTimebasePrecise> _clock;

   iSync* _scheduleLock = nullptr; ///< Interrupt-level; guards the next two.
   u64 _duration;
   tSchedule _schedule;

   iSync* _observerMutex = nullptr; ///< Held while the observer runs.
   tTimedNotifierThread* _thread = nullptr;
   iThreadController* _controller = nullptr;
};

class tCTimedNotifierObserver;

extern "C" {
using tTimedNotifierCallback = void (*)(tCTimedNotifierObserver* notifier, void* context);

/// Refuses what the long constructor refuses. A handle that comes with an error must still be destroyed.
tCTimedNotifierObserver* tTimedNotifier_createNotifier(tTimedNotifierCallback callback, void* context, u32 periodic,
                                                       u64 const* duration, tTimerTimeUnit unit, u32 scheduleNow,
                                                       i32* status);
void tTimedNotifier_destroyNotifier(tCTimedNotifierObserver* notifier);
void tTimedNotifier_setDuration(tCTimedNotifierObserver* notifier, u64 const* duration, tTimerTimeUnit unit,
                                i32* status);
u32 tTimedNotifier_getObserveCount(tCTimedNotifierObserver* notifier);
void tTimedNotifier_schedule(tCTimedNotifierObserver* notifier, i32* status);
void tTimedNotifier_cancel(tCTimedNotifierObserver* notifier, i32* status);
}
