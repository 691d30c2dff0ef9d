// The plain-function forms of timers and timeouts.
#include "util/isUsable.h"

#include <qvzor/timer.h>

#include <variant>

// Holds the timebase chosen at run time as one of the variant's types. std::monostate comes first,
// so a new handle is empty until an object is assigned.
struct tTimerHandle {
   std::variant<std::monostate, tTimer<tTimerTimebaseEfficient>, tTimer<tTimerTimebasePrecise>> object;
};

// One alternative for each pairing of timebase and time waster. A new pairing has to be added here
// as well as in emplaceTimeout() or its callers.
struct tTimerTimeoutHandle {
   std::variant<std::monostate, tTimerTimeout<tTimerTimebaseEfficient, tTimerTimeWasterSleep>,
                tTimerTimeout<tTimerTimebaseEfficient, tTimerTimeWasterSpin>,
                tTimerTimeout<tTimerTimebasePrecise, tTimerTimeWasterSleep>,
                tTimerTimeout<tTimerTimebasePrecise, tTimerTimeWasterSpin>>
      object;
};

namespace {

/// Makes a handle and lets `fill` put the object in.
template <typename tHandle>
tHandle* create(i32* callerStatus, auto fill)
{
   tStatus status{callerStatus};
   if (status.failed()) return nullptr;

   auto* const handle = new tHandle;
   if (!handle) return status.set(kStatusMemoryFull, nullptr);

   // An object whose constructor reports a failure is deleted with its handle below, so the caller
   // gets either a handle with a good status or null.
   fill(handle->object, status);
   if (status.succeeded()) return handle;

   delete handle;
   return nullptr;
}

// Picks the time waster once the caller has fixed the timebase. A kind that matches neither line
// assigns nothing, and the handle stays empty without an error; ask() then gives its fallback
// answers.
template <typename tTimebase>
void emplaceTimeout(auto& object, tTimerTimeWasterKind waster, auto... arguments)
{
   if (waster == kTimerTimeWasterSleep) object = tTimerTimeout<tTimebase, tTimerTimeWasterSleep>{arguments...};
   if (waster == kTimerTimeWasterSpin) object = tTimerTimeout<tTimebase, tTimerTimeWasterSpin>{arguments...};
}

/// The answer of `operation` on the handle's object, or `otherwise` when it holds none.
template <typename tResult>
tResult ask(auto* handle, tResult otherwise, auto operation)
{
   // The branch is chosen at compile time, so `operation` is never compiled for std::monostate,
   // which has none of the timer's methods. The stated return type gives all alternatives the same
   // one, as std::visit requires.
   auto const visitor = [&]<typename tObject>(tObject& object) -> tResult {
      if constexpr (std::is_same_v<tObject, std::monostate>)
         return otherwise;
      else
         return operation(object);
   };
   // A null handle and an empty one get the same answer, and neither is reported through a status.
   return handle ? std::visit(visitor, handle->object) : otherwise;
}

void tell(auto* handle, auto operation)
{
   // The comma gives an operation without a result the value true, since ask() needs something to
   // return; that value is then dropped.
   ask(handle, false, [&](auto& object) { return operation(object), true; });
}

// The operations that both kinds of handle have.

void start(auto* handle, i32* status)
{
   // Shared by timers and timeouts: the generic lambda is compiled for each type the handle can
   // hold.
   tell(handle, [=](auto& timer) { timer.start(status); });
}

void stop(auto* handle, i32* status)
{
   tell(handle, [=](auto& timer) { timer.stop(status); });
}

void reset(auto* handle)
{
   // Takes no status, so a null or empty handle is passed over silently.
   tell(handle, [](auto& timer) { timer.reset(); });
}

bool isRunning(auto* handle)
{
   return ask(handle, false, [](auto& timer) { return timer.isRunning(); });
}

u64 elapsedTime(auto* handle, tTimerTimeUnit unit, i32* status)
{
   // The fallback alone fixes the result type. A plain 0 would make it int and cut the 64-bit
   // time, hence u64{}.
   return ask(handle, u64{}, [=](auto& timer) { return timer.getElapsedTime(unit, status); });
}

u64 systemClock(auto* handle, tTimerTimeUnit unit, i32* status)
{
   return ask(handle, u64{}, [=](auto& timer) { return timer.getSystemClock(unit, status); });
}

tTimerTimeUnit resolutionUnit(auto* handle, i32* status)
{
   // Asks the timebase directly, so the answer does not depend on whether the timer runs. Without
   // an object the unit is the invalid one, which conversions refuse.
   return ask(handle, kTimerInvalidUnit,
              [=](auto& timer) { return timer._getTimebase().getResolutionTimeUnit(status); });
}

u64 resolutionValue(auto* handle, i32* status)
{
   return ask(handle, u64{}, [=](auto& timer) { return timer._getTimebase().getResolutionValue(status); });
}

u64 counterValue(auto* handle, i32* status)
{
   // The raw count, not a time: it has to be multiplied by the resolution value, as _readClock()
   // does, to give one in the resolution's unit.
   return ask(handle, u64{}, [=](auto& timer) { return timer._getTimebase().getCounterValue(status); });
}

} // namespace

tTimerHandle* tTimer_createTimer(tTimerTimebaseKind timebase, u32 startNow, i32* callerStatus)
{
   // Neither comparison matches an unknown timebase, which leaves the handle empty. `startNow !=
   // 0` supplies a real bool, because braces do not allow narrowing from u32.
   return create<tTimerHandle>(callerStatus, [=](auto& object, i32* status) {
      if (timebase == kTimerTimebaseEfficient) object = tTimer<tTimerTimebaseEfficient>{startNow != 0, status};
      if (timebase == kTimerTimebasePrecise) object = tTimer<tTimerTimebasePrecise>{startNow != 0, status};
   });
}

// A null handle is fine here, as deleting null does nothing.
void tTimer_destroyTimer(tTimerHandle* timer) { delete timer; }
void tTimer_start(tTimerHandle* timer, i32* status) { start(timer, status); }
void tTimer_stop(tTimerHandle* timer, i32* status) { stop(timer, status); }
void tTimer_reset(tTimerHandle* timer) { reset(timer); }
// The bool widens to 1 or 0.
u32 tTimer_isRunning(tTimerHandle* timer) { return isRunning(timer); }
u64 tTimer_getElapsedTime(tTimerHandle* timer, tTimerTimeUnit unit, i32* status)
{
   return elapsedTime(timer, unit, status);
}
u64 tTimer_getSystemClock(tTimerHandle* timer, tTimerTimeUnit unit, i32* status)
{
   return systemClock(timer, unit, status);
}
tTimerTimeUnit tTimer_getResolutionTimeUnit(tTimerHandle* timer, i32* status) { return resolutionUnit(timer, status); }
u64 tTimer_getResolutionValue(tTimerHandle* timer, i32* status) { return resolutionValue(timer, status); }
u64 tTimer_getCounterValue(tTimerHandle* timer, i32* status) { return counterValue(timer, status); }

tTimerTimeoutHandle* tTimerTimeout_createTimeout(tTimerTimebaseKind timebase, tTimerTimeWasterKind waster,
                                                 u64 const* duration, tTimerTimeUnit unit, u32 startNow,
                                                 i32* callerStatus)
{
   // Must come before create(), whose lambda reads through the pointer.
   if (!isUsable(duration, callerStatus)) return nullptr;

   // The lambda runs before create() returns, so the caller's duration need not outlive this call.
   return create<tTimerTimeoutHandle>(callerStatus, [=](auto& object, i32* status) {
      if (timebase == kTimerTimebaseEfficient) {
         emplaceTimeout<tTimerTimebaseEfficient>(object, waster, *duration, unit, startNow != 0, status);
      } else if (timebase == kTimerTimebasePrecise) {
         emplaceTimeout<tTimerTimebasePrecise>(object, waster, *duration, unit, startNow != 0, status);
      }
   });
}

tTimerTimeoutHandle* tTimerTimeout_createGuaranteedTimeout(tTimerTimebaseKind timebase, tTimerTimeWasterKind waster,
                                                           u64 const* duration, tTimerTimeUnit unit, u32 startNow,
                                                           i32* status)
{
   // Same as the ordinary form, since _setDeadline() already pads the deadline by a clock step or
   // two against ending early.
   return tTimerTimeout_createTimeout(timebase, waster, duration, unit, startNow, status);
}

void tTimerTimeout_destroyTimeout(tTimerTimeoutHandle* timeout) { delete timeout; }

void tTimerTimeout_setTimeout(tTimerTimeoutHandle* timeout, u64 const* duration, tTimerTimeUnit unit, i32* status)
{
   // The duration is read only after the check. A running timeout refuses the change, so it has to
   // be stopped or reset first.
   if (isUsable(duration, status)) tell(timeout, [=](auto& object) { object.setTimeout(*duration, unit, status); });
}

void tTimerTimeout_start(tTimerTimeoutHandle* timeout, i32* status) { start(timeout, status); }
void tTimerTimeout_stop(tTimerTimeoutHandle* timeout, i32* status) { stop(timeout, status); }
void tTimerTimeout_reset(tTimerTimeoutHandle* timeout) { reset(timeout); }
u32 tTimerTimeout_isRunning(tTimerTimeoutHandle* timeout) { return isRunning(timeout); }

u64 tTimerTimeout_getElapsedTime(tTimerTimeoutHandle* timeout, tTimerTimeUnit unit, i32* status)
{
   return elapsedTime(timeout, unit, status);
}

u64 tTimerTimeout_getSystemClock(tTimerTimeoutHandle* timeout, tTimerTimeUnit unit, i32* status)
{
   return systemClock(timeout, unit, status);
}

u32 tTimerTimeout_isTimeout(tTimerTimeoutHandle* timeout, i32* status)
{
   // True without an object, so that a polling loop ends.
   return ask(timeout, true, [=](auto& object) { return object.isTimeout(status); });
}

u64 tTimerTimeout_getRemainingTime(tTimerTimeoutHandle* timeout, tTimerTimeUnit unit, i32* status)
{
   // The fallback of 0 agrees with tTimerTimeout_isTimeout(), which calls a missing object timed
   // out.
   return ask(timeout, u64{}, [=](auto& object) { return object.getRemainingTime(unit, status); });
}

u32 tTimerTimeout_waitForTimeout(tTimerTimeoutHandle* timeout, i32* status)
{
   // False without an object, unlike tTimerTimeout_isTimeout(): here true would claim that the
   // time was really waited.
   return ask(timeout, false, [=](auto& object) { return object.waitForTimeout(status); });
}

tTimerTimeUnit tTimerTimeout_getResolutionTimeUnit(tTimerTimeoutHandle* timeout, i32* status)
{
   return resolutionUnit(timeout, status);
}

u64 tTimerTimeout_getResolutionValue(tTimerTimeoutHandle* timeout, i32* status)
{
   return resolutionValue(timeout, status);
}
u64 tTimerTimeout_getCounterValue(tTimerTimeoutHandle* timeout, i32* status) { return counterValue(timeout, status); }

tTimerTimeUnit tTimerTimeout_getSleepResolutionTimeUnit(tTimerTimeoutHandle* timeout, i32* status)
{
   // The unit of the time waster's sleep, which may differ from that of the clock the timeout is
   // measured on.
   return ask(timeout, kTimerInvalidUnit,
              [=](auto& object) { return object._getTimeWaster().getResolutionTimeUnit(status); });
}

u32 tTimerTimeout_getSleepResolutionValue(tTimerTimeoutHandle* timeout, i32* status)
{
   // A u32 fallback, where the clock's resolution value is a u64.
   return ask(timeout, u32{}, [=](auto& object) { return object._getTimeWaster().getResolutionTimeValue(status); });
}

u32 tTimerTimeout_canSleepNow(tTimerTimeoutHandle* timeout, i32* status)
{
   // Without an object there is nothing to sleep with, so the answer is 0.
   return ask(timeout, false, [=](auto& object) { return object._getTimeWaster().canSleepNow(status); });
}
