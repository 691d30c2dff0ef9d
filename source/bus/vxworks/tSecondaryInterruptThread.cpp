#include "bus/vxworks/tSecondaryInterruptThread.h"

#include "thread/awaitRelease.h"

#include <vx/tasks.h>

namespace {

/// More urgent than any priority that the thread service offers.
constexpr int kTaskPriority = 5;

} // namespace

tSecondaryInterruptThread::tSecondaryInterruptThread(tInterruptGroup& group, i32* status)
   : _group{group}, _wakeUp{{.species = iSync::kEventAuto}, status}
{}

tSecondaryInterruptThread::~tSecondaryInterruptThread() { tThreadControllerFactory::destroy(_controller); }

tSecondaryInterruptThread* tSecondaryInterruptThread::start(tInterruptGroup& group, i32* status)
{
   tStatus made;
   auto* const thread = new tSecondaryInterruptThread{group, made};
   if (!thread) made.set(kStatusMemoryFull);
   if (made.succeeded()) {
      thread->_controller =
         tThreadControllerFactory::create({.thread = thread, .priority = iThreadController::kPriorityHighest}, made);
   }
   if (made.succeeded() && thread->_controller) {
      nVx::taskPrioritySet(nVx::tTaskId(thread->_controller->getThreadId()), kTaskPriority);
      return thread;
   }

   // Nothing asked for here is unsupported: a synchronisation object that could not be had lacked memory.
   delete thread;
   made.set(kStatusOSError);
   return tStatus{status}.set(made.code() == kStatusNotSupported ? kStatusMemoryFull : made.code(), nullptr);
}

bool tSecondaryInterruptThread::isCaller() const
{
   return _controller->getThreadId() == tThreadUtility::getCurrentThreadId();
}

void tSecondaryInterruptThread::stop()
{
   _state = kStopping;
   _wake();
   _controller->join();
}

// A wake-up that is lost, or a wait that fails, delays a run or the end by no more than a pass.
u32 tSecondaryInterruptThread::threadMain(iThreadController*)
{
   while (_state == kServing) {
      if (!_isPosted.exchange(false)) {
         awaitRelease(*_wakeUp, kReleasePassMs);
         continue;
      }
      _group._serviceSoftwareInterrupt(_entry);

      // The resolver gave up its own entry, and the group may have gone with it.
      if (_state == kDetached) {
         delete _entry;
         delete this;
         break;
      }
   }
   return 0;
}
