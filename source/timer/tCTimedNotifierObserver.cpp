// The plain-function form of the timed notifier.
#include "util/isUsable.h"

#include <qvzor/timedNotifier.h>

class tCTimedNotifierObserver final : public iTimedNotifierObserver {
public:
   // A null callback becomes a null observer, which the notifier's constructor refuses through the
   // status, so observe() has no null callback to call.
   tCTimedNotifierObserver(tTimedNotifierCallback callback, void* context, u32 periodic, i32* status)
      : _callback{callback}, _context{context}, _notifier{callback ? this : nullptr, periodic, status}
   {}

   // Passes the adapter itself, not the inner notifier, because that is the handle the plain
   // functions take.
   void observe(tTimedNotifier*) override { _callback(this, _context); }

   tTimedNotifier& notifier() { return _notifier; }

private:
   tTimedNotifierCallback _callback;
   void* _context;
   // Stays the last member: it is built after the callback and context that its thread uses, and
   // destroyed before them, when its destructor joins that thread.
   tTimedNotifier _notifier;
};

// Once the adapter is allocated it is returned even if a later step fails, so the caller has to
// look at the status and still destroys the handle.
tCTimedNotifierObserver* tTimedNotifier_createNotifier(tTimedNotifierCallback callback, void* context, u32 periodic,
                                                       u64 const* duration, tTimerTimeUnit unit, u32 scheduleNow,
                                                       i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed() || !isUsable(duration, status)) return nullptr;

   auto* const adapter = new tCTimedNotifierObserver{callback, context, periodic, status};
   if (!adapter) return status.set(kStatusMemoryFull, nullptr);

   // Only now, since the callback may run at once and use its handle.
   adapter->notifier().setDuration(*duration, unit, status);
   if (scheduleNow) adapter->notifier().schedule(status);
   return adapter;
}

void tTimedNotifier_destroyNotifier(tCTimedNotifierObserver* notifier) { delete notifier; }

void tTimedNotifier_setDuration(tCTimedNotifierObserver* notifier, u64 const* duration, tTimerTimeUnit unit,
                                i32* status)
{
   if (isUsable(notifier, status) && isUsable(duration, status))
      notifier->notifier().setDuration(*duration, unit, status);
}

u32 tTimedNotifier_getObserveCount(tCTimedNotifierObserver* notifier)
{
   // A null handle counts as never observed, as there is no status to report it through.
   return notifier ? notifier->notifier().getObserveCount() : 0;
}

void tTimedNotifier_schedule(tCTimedNotifierObserver* notifier, i32* status)
{
   if (isUsable(notifier, status)) notifier->notifier().schedule(status);
}

void tTimedNotifier_cancel(tCTimedNotifierObserver* notifier, i32* status)
{
   if (isUsable(notifier, status)) notifier->notifier().cancel(status);
}
