#include "sync/vxworks/tSyncVxWorks.h"

#include "sync/syncBuilders.h"

#include <qvzor/text.h>

#include <vx/interrupts.h>
#include <vx/tasks.h>

#include <memory>

namespace {

constexpr char kGateMutexSuffix[] = "QVZORGateEventMutex";
constexpr char kGateWaitersSuffix[] = "QVZORGateEventSemaphore";
constexpr char kGateFlagSuffix[] = "QVZORGateEventFlag";
constexpr u32 kLongestSuffixSize = sizeof kGateWaitersSuffix;

/// What an auto-reset event knows of its semaphore, and the takes and releases under way that could change it.
namespace nEventKnowledge {
constexpr u32 kSet = 0x1;    ///< The semaphore certainly holds a release that nobody has taken.
constexpr u32 kSpoilt = 0x2; ///< A take began or ended while a release was under way.
constexpr u32 kOneReleaser = 0x4, kReleasers = 0xFFFC;
constexpr u32 kOneTaker = 0x10000, kTakers = 0xFFFF0000;
} // namespace nEventKnowledge

/// Replaces the word with `next` of what it holds, in one atomic step.
void changeAtomically(std::atomic<u32>& word, auto next)
{
   u32 seen = word.load();
   while (!word.compare_exchange_weak(seen, next(seen))) continue;
}

/// Only the holders of a private object take its semaphore through it.
bool isPrivate(iSync::tParam const& param) { return !(param.flags & kSyncNamed); }

template <typename tSpecies>
iSync* reopenOrBuild(iSync::tParam const& param, i32* status)
{
   if (param.token.object) return reinterpret_cast<iSync*>(param.token.object);
   return new tSpecies{param, status};
}

} // namespace

tSyncVxWorksSingle::tSyncVxWorksSingle(tParam const& param, int type, u32 initialState, i32* callerStatus)
   : tSyncBase{param}
{
   tStatus status{callerStatus};
   _semaphore.open(type, initialState, tOSSemaphore::nameIn(param, status), status);
}

tSyncVxWorksSemaphore::tSyncVxWorksSemaphore(tParam const& param, i32* status)
   : tSyncVxWorksSingle{param, nVx::kSemTypeCounting, param.initialValue, status}
{}

u32 tSyncVxWorksSemaphore::acquire(tAcquireAttr attribute, u32 timeoutMs, i32* status)
{
   return _acquirePlainly(attribute, timeoutMs, status);
}

tSyncVxWorksEventAuto::tSyncVxWorksEventAuto(tParam const& param, i32* status)
   : tSyncVxWorksSingle{param, nVx::kSemTypeBinary, param.initialValue != 0, status}, _seesEveryTake{isPrivate(param)}
{}

u32 tSyncVxWorksEventAuto::acquire(u32 timeoutMs, i32* status)
{
   if (!_seesEveryTake || tStatus{status}.failed()) return tSyncVxWorksSingle::acquire(timeoutMs, status);

   _beginTake();
   bool const taken = _semaphore.take(timeoutMs, status);
   _endTake();
   return taken;
}

u32 tSyncVxWorksEventAuto::acquire(tAcquireAttr attribute, u32 timeoutMs, i32* status)
{
   return _acquirePlainly(attribute, timeoutMs, status);
}

// The shortcut of a private event keeps one invariant: kSet stands only while the semaphore holds a release that no
// take has consumed. Every take and every clear drops the mark before it begins. A release sets it after its give only
// when the give succeeded and no take was under way, began or ended since the oldest release still under way began;
// the spoilt mark and the count of takers say so. A full binary semaphore takes one more give as nothing, so a release
// that sees kSet may skip its own: the semaphore ends the same, and a task that waits cannot be passed over, since its
// take cleared kSet before it began to wait.
void tSyncVxWorksEventAuto::release(i32* status)
{
   if (!_seesEveryTake) return _semaphore.give(status);
   if (!(_knowledge.load() & nEventKnowledge::kSet)) _give(status);
}

void tSyncVxWorksEventAuto::_give(i32* callerStatus)
{
   using namespace nEventKnowledge;
   tStatus status{callerStatus};
   if (status.failed()) return;

   // The spoilt mark covers the time since the oldest release under way began, so only a release alone clears it.
   changeAtomically(_knowledge, [](u32 seen) { return ((seen & kReleasers) ? seen : seen & ~kSpoilt) + kOneReleaser; });
   i32 given = kStatusSuccess;
   _semaphore.give(&given);

   // Had a task waited, the release went to it; had one taken since, the semaphore may be empty again.
   changeAtomically(_knowledge, [given](u32 seen) {
      bool const isCertain = given == kStatusSuccess && !(seen & (kSpoilt | kTakers));
      return (seen - kOneReleaser) | (isCertain ? kSet : 0);
   });
   status.set(given);
}

void tSyncVxWorksEventAuto::set(tAttribute attribute, u32 value, i32* status)
{
   if (attribute != kEventState) return tSyncBase::set(attribute, value, status);
   if (value) return release(status);

   _beginTake();
   _semaphore.clear(status);
   _endTake();
}

void tSyncVxWorksEventAuto::_beginTake()
{
   using namespace nEventKnowledge;
   changeAtomically(_knowledge, [](u32 seen) { return ((seen & ~kSet) | kSpoilt) + kOneTaker; });
}

void tSyncVxWorksEventAuto::_endTake()
{
   using namespace nEventKnowledge;
   changeAtomically(_knowledge, [](u32 seen) { return (seen | kSpoilt) - kOneTaker; });
}

tSyncVxWorksEventGate::tSyncVxWorksEventGate(tParam const& param, i32* callerStatus)
   : tSyncBase{param}, _privateFlag{param.initialValue != 0}
{
   tStatus status{callerStatus};
   if (char const* name = tOSSemaphore::nameIn(param, status)) {
      _openNamed(name, status);
   } else {
      _waiters.open(nVx::kSemTypeBinary, nVx::kSemEmpty, nullptr, status);
      _mutex.open(nVx::kSemTypeMutex, 0, nullptr, status);
   }
}

void tSyncVxWorksEventGate::_openNamed(char const* name, tStatus& status)
{
   u32 const size = zorStrLen(name) + kLongestSuffixSize;
   std::unique_ptr<char[]> const buffer{new char[size]};
   if (!buffer) return status.set(kStatusMemoryFull);

   auto const nameWith = [&](char const* suffix) {
      return zorStrCat(zorStrCpy(buffer.get(), name, size), suffix, size);
   };
   _mutex.open(nVx::kSemTypeMutex, 0, nameWith(kGateMutexSuffix), status);
   _waiters.open(nVx::kSemTypeBinary, nVx::kSemEmpty, nameWith(kGateWaitersSuffix), status);
   _sharedFlag.open(nVx::kSemTypeBinary, _privateFlag, nameWith(kGateFlagSuffix), status);
}

u32 tSyncVxWorksEventGate::acquire(u32 timeoutMs, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return 0;

   _mutex.take(kWaitForever);
   bool const open = _isOpen();
   if (open || timeoutMs == kNoWait) {
      _mutex.give();
      return open ? 1 : status.set(kStatusTimeout, 0);
   }

   // With the scheduler locked, nobody can open the gate between the release of the mutex and the start of the wait.
   bool const schedulerLocked = nVx::taskLock() == nVx::kOk;
   _mutex.give();
   if (!schedulerLocked) return status.set(kStatusOSError, 0);

   bool const passed = _waiters.take(timeoutMs, status);
   nVx::taskUnlock();
   return passed;
}

u32 tSyncVxWorksEventGate::acquire(tAcquireAttr attribute, u32 timeoutMs, i32* status)
{
   return _acquirePlainly(attribute, timeoutMs, status);
}

void tSyncVxWorksEventGate::release(i32* status) { set(kEventState, 1, status); }

void tSyncVxWorksEventGate::set(tAttribute attribute, u32 value, i32* status)
{
   if (attribute != kEventState) return tSyncBase::set(attribute, value, status);
   if (tStatus{status}.failed()) return;

   _mutex.take(kWaitForever);
   _setOpen(value != 0);
   if (value) _waiters.wakeAll();
   _mutex.give();
}

bool tSyncVxWorksEventGate::_isOpen()
{
   if (!_sharedFlag.isOpen()) return _privateFlag;
   if (!_sharedFlag.take(kNoWait)) return false;

   _sharedFlag.give();
   return true;
}

void tSyncVxWorksEventGate::_setOpen(bool open)
{
   _privateFlag = open;
   if (_sharedFlag.isOpen()) open ? _sharedFlag.give() : _sharedFlag.clear();
}

u32 tSyncVxWorksIsrLock::acquire(u32, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return 0;
   bool const atInterruptLevel = nVx::intContext();
   if (!atInterruptLevel && nVx::taskLock() != nVx::kOk) return status.set(kStatusOSError, 0);

   _interruptKey = nVx::intLock();
   _heldAtInterruptLevel = atInterruptLevel;
   return 1;
}

void tSyncVxWorksIsrLock::release(i32* status)
{
   if (tStatus{status}.failed()) return;

   // A holder never waits, so it gives the lock back at the level that took it. Once interrupts are on again a
   // handler may take the lock and change both words, so they are read first.
   bool const atInterruptLevel = _heldAtInterruptLevel;
   nVx::intUnlock(_interruptKey);
   if (!atInterruptLevel) nVx::taskUnlock();
}

iSync* syncUKMutexBuilder(iSync::tParam const& param, i32* status)
{
   return reopenOrBuild<tSyncVxWorksMutex>(param, status);
}

iSync* syncUKSemaphoreBuilder(iSync::tParam const& param, i32* status)
{
   return reopenOrBuild<tSyncVxWorksSemaphore>(param, status);
}

iSync* syncUKEventAutoBuilder(iSync::tParam const& param, i32* status)
{
   return reopenOrBuild<tSyncVxWorksEventAuto>(param, status);
}

iSync* syncUKEventGateBuilder(iSync::tParam const& param, i32* status)
{
   return reopenOrBuild<tSyncVxWorksEventGate>(param, status);
}

iSync* syncBuilderFtSyncVxWorksIsrLock(iSync::tParam const& param, i32*) { return new tSyncVxWorksIsrLock{param}; }
