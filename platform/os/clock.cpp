/*
 * Simulated time stands in gProcessor.now, and events wait in a multimap sorted by their moment.
 * Scheduling and cancelling both refresh gProcessor.nextEvent, a copy of the earliest moment,
 * which fireDueEvents compares with now to decide whether to go on. jumpToNextEvent moves now
 * ahead to that moment and fires what is due. The time of day is an offset added to now, so
 * setting it moves no event.
 */
#include "os/kernel.h"

#include <vx/clock.h>

#include <algorithm>

using namespace nSim;
using namespace std::chrono_literals;

namespace {

constexpr tDuration kClockReadTime = 100ns;
constexpr tDuration kFirstTimeOfDay = 1'700'000'000s;

/// A clock read also takes this fraction of the time that the task has been spinning on the clock, up to a tick. A
/// short spin stays exact, and one of many seconds needs only some thousand reads.
constexpr int kSpinFraction = 256;

/// Never destroyed: the events of tasks and models may outlive every static.
auto& sEvents = *new std::multimap<tDuration, tEvent*>;
tDuration sTimeOfDayAtReset = kFirstTimeOfDay;

bool isKnown(int clock) { return clock == nVx::kClockRealtime || clock == nVx::kClockMonotonic; }

// With no events this is the largest duration, which stops the loop in fireDueEvents before it
// touches an empty map.
void noteNextEvent() { gProcessor.nextEvent = sEvents.empty() ? tDuration::max() : sEvents.begin()->first; }

nVx::tTimespec timespecOf(tDuration duration)
{
   return {std::uint32_t(duration / 1s), std::uint32_t((duration % 1s).count())};
}

} // namespace

namespace nVx {

int clock_gettime(int clock, tTimespec* time)
{
   if (fails(kClockTime) || !isKnown(clock)) return failWith(kErrnoInvalidOperation);

   // The first read costs 100 ns. After 25.6 us of spinning, one costs 100 + 100 = 200 ns.
   tDuration const step = std::min(kClockReadTime + gProcessor.spinTime / kSpinFraction, gProcessor.tick);
   gProcessor.spinTime += step;
   spend(step);
   *time = timespecOf(clock == kClockRealtime ? timeOfDay() : now());
   switchPoint();
   return kOk;
}

int clock_getres(int clock, tTimespec* resolution)
{
   if (fails(kClockResolution) || !isKnown(clock)) return failWith(kErrnoInvalidOperation);
   *resolution = timespecOf(gProcessor.tick);
   return kOk;
}

int nanosleep(tTimespec const* duration, tTimespec* remaining)
{
   if (fails(kSleep) || refusedInInterrupt("nanosleep") || tDuration{duration->nanoseconds} >= 1s) {
      return failWith(kErrnoInvalidOperation);
   }
   tDuration const wanted = std::chrono::seconds{duration->seconds} + tDuration{duration->nanoseconds};
   // With a tick of 10 ms, a sleep of 10 ms that starts at 23 ms gives (3 + 10 + 10 ms - 1 ns) /
   // 10 ms = 2 ticks and ends at 40 ms, the first tick not before 33 ms.
   tDuration const intoTick = now() % gProcessor.tick;
   if (wanted > 0s)
      block("the end of a sleep", afterTicks((intoTick + wanted + gProcessor.tick - 1ns) / gProcessor.tick));
   if (remaining) *remaining = {};
   return kOk;
}

} // namespace nVx

namespace nSim {

void tEvent::scheduleAt(tDuration moment)
{
   // An event holds at most one place. Without this, the old entry would stay in the map with
   // nothing left to erase it.
   cancel();
   _place = sEvents.emplace(moment, this);
   noteNextEvent();
}

void tEvent::cancel()
{
   if (!_place) return;
   sEvents.erase(*_place);
   _place.reset();
   noteNextEvent();
}

void tEvent::fire()
{
   // Leaving the map first lets the action schedule this same event again.
   cancel();
   _action();
}

void fireDueEvents()
{
   ++gProcessor.hardwareDepth;
   while (gProcessor.nextEvent <= gProcessor.now) sEvents.begin()->second->fire();
   --gProcessor.hardwareDepth;
}

bool jumpToNextEvent()
{
   if (sEvents.empty()) return false;
   gProcessor.now = std::max(gProcessor.now, gProcessor.nextEvent);
   fireDueEvents();
   return true;
}

tDuration afterTicks(std::int64_t ticks) { return (now() / gProcessor.tick + ticks) * gProcessor.tick; }

tDuration now() { return gProcessor.now; }

tDuration timeOfDay() { return sTimeOfDayAtReset + now(); }

void setTimeOfDay(tDuration sinceStartOf1970) { sTimeOfDayAtReset = sinceStartOf1970 - now(); }

void holdClock(bool held) { gProcessor.clockHeld = held; }

void sleepFor(tDuration duration) { block("the end of a sleep", now() + duration); }

// Cancelling each event also clears its `_place`, which emptying the map would leave pointing at
// an erased entry.
void resetClock()
{
   while (!sEvents.empty()) sEvents.begin()->second->cancel();
   gProcessor.now = gProcessor.spinTime = {};
   gProcessor.clockHeld = false;
   sTimeOfDayAtReset = kFirstTimeOfDay;
}

} // namespace nSim
