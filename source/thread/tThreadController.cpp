// Controllers, their factory and the utilities, as far as they are the same on every platform.
#include "thread/zorThread.h"
#include "util/isUsable.h"

#include <qvzor/timer.h>

namespace {

constexpr u32 kKernelProcessId = 1;

// The record is listed with two references before its task can run. The task gives one back in
// _finishThread, the started controller the other in its destructor.
iThreadController* startThread(tThreadControllerFactory::tParam const& param, tThreadWrapperForC const& wrapper,
                               i32* callerStatus)
{
   tStatus status{callerStatus};
   tThreadInternal* const record = tThreadFactoryInternal::_createThread(param.thread, wrapper, status);
   if (!record) return nullptr;

   // The failed status makes the constructor below return before it spawns, as a bad priority
   // does.
   if (param.kind == tThreadControllerFactory::kUnsupportedThreadKind) status.set(kStatusThreadKindNotSupported);
   u32 const stackSize = param.stackSize ? param.stackSize : tThreadControllerFactory::kDefaultStackSize;
   auto* const controller = new tThreadController{*record, stackSize, param.priority, status};
   if (!controller) status.set(kStatusMemoryFull);
   if (status.succeeded()) return controller;

   // Neither a thread nor a controller is there to give its reference back.
   delete controller;
   // The count goes from 2 to 1 and then to 0, where the second call unlinks and deletes the
   // record. The controller took no reference over, as its _started was still false.
   tThreadFactoryInternal::_releaseThread(*record);
   tThreadFactoryInternal::_releaseThread(*record);
   return nullptr;
}

} // namespace

tThreadController::~tThreadController()
{
   // The controller inside a record has a _record too, but did not start the task. Without this
   // test, deleting a record would release that same record again.
   if (_started) tThreadFactoryInternal::_releaseThread(*_record);
}

u32 tThreadController::join(i32* status)
{
   // The reference held since the start keeps the record, and so the result, readable after the
   // thread has ended. A controller from createCurrent has no record and cannot join.
   return _started ? _record->awaitResult(status) : tStatus{status}.set(kStatusJoinFailed, 0);
}

tThreadBody tThreadController::getBody(i32* status) const
{
   if (tStatus{status}.failed()) return {};
   // Without a record the task id is looked up in the list, so a task that the module did not
   // start gives kStatusThreadNotFound.
   return _record ? _record->body() : tThreadFactoryInternal::_findThread(*this, status);
}

iThreadController* tThreadControllerFactory::create(tParam const& param, i32* status)
{
   return startThread(param, {}, status);
}

iThreadController* tThreadControllerFactory::createCurrent(i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return nullptr;

   auto* const controller = new tThreadController{tThreadUtility::getCurrentThreadId()};
   if (!controller) status.set(kStatusMemoryFull);
   return controller;
}

// Destroying a controller does not stop its thread: the record stays until the thread gives back
// its own reference.
void tThreadControllerFactory::destroy(iThreadController* controller, i32*) { delete controller; }

void tThreadUtility::sleep(u32 milliseconds, i32* status)
{
   if (tStatus{status}.failed()) return;

   tTimerTimebasePrecise const timebase;
   // One step of the timebase is added so that a sleep that begins partway through a step is not
   // cut short: with steps of 10 ms, 25 becomes 35.
   u64 const resolutionMs =
      tTimerUtility::convert(timebase.getResolutionValue(), timebase.getResolutionTimeUnit(), kTimerMilliseconds);
   tTimerGuaranteedTimeout<tTimerTimebasePrecise, tTimerTimeWasterSleep> const waitedOut{resolutionMs + milliseconds,
                                                                                         kTimerMilliseconds};
}

u32 tProcessUtility::getCurrentProcessId() { return kKernelProcessId; }
u32 processGetID(i32*) { return kKernelProcessId; }

iThreadController* tThreadControllerFactory_create(tThreadFunction function, void* data, u32 stackSize,
                                                   iThreadController::tPriority priority, u32 kind, i32* status)
{
   return startThread({.stackSize = stackSize, .priority = priority, .kind = kind}, {function, data}, status);
}

iThreadController* tThreadControllerFactory_createCurrent(i32* status)
{
   return tThreadControllerFactory::createCurrent(status);
}

void tThreadControllerFactory_destroy(iThreadController* controller, i32* status)
{
   tThreadControllerFactory::destroy(controller, status);
}

u32 iThreadController_isThreadEqual(iThreadController const* controller, iThreadController const* other)
{
   // Two null pointers do not count as equal.
   return controller && other && *controller == *other;
}

u32 iThreadController_join(iThreadController* controller, i32* status)
{
   return isUsable(controller, status) ? controller->join(status) : 0;
}

void* iThreadController_getThreadData(iThreadController* controller, i32* status)
{
   // The cast needs a tThreadController, which is what create and createCurrent make.
   return isUsable(controller, status) ? static_cast<tThreadController*>(controller)->getBody(status).data : nullptr;
}

void iThreadController_setPriority(iThreadController* controller, iThreadController::tPriority priority, i32* status)
{
   if (isUsable(controller, status)) controller->setPriority(priority, status);
}

iThreadController::tPriority iThreadController_getPriority(iThreadController* controller, i32* status)
{
   return isUsable(controller, status) ? controller->getPriority(status) : iThreadController::kPriorityNormal;
}

i32 tThreadUtility_yield(iThreadController* controller, i32* status)
{
   return tThreadUtility::yield(controller, status);
}
void tThreadUtility_sleep(u32 milliseconds, i32* status) { tThreadUtility::sleep(milliseconds, status); }
