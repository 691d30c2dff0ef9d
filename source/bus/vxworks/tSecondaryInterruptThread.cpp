#include "bus/vxworks/tSecondaryInterruptThread.h"

#include <vx/tasks.h>

namespace {

/// More urgent than any priority that the thread service offers.
constexpr int kTaskPriority = 5;

} // namespace

tSecondaryInterruptThread::tSecondaryInterruptThread(tInterruptGroup& group)
   : _group{group}, _wakeUp{{.species = iSync::kEventAuto}, nullptr}
{}

tSecondaryInterruptThread::~tSecondaryInterruptThread() { tThreadControllerFactory::destroy(_controller); }

tSecondaryInterruptThread* tSecondaryInterruptThread::start(tInterruptGroup& group)
{
   auto* const thread = new tSecondaryInterruptThread{group};
   if (!thread) return nullptr;

   if (thread->_wakeUp) {
      thread->_controller =
         tThreadControllerFactory::create({.thread = thread, .priority = iThreadController::kPriorityHighest});
   }
   if (!thread->_controller) {
      delete thread;
      return nullptr;
   }
   nVx::taskPrioritySet(nVx::tTaskId(thread->_controller->getThreadId()), kTaskPriority);
   return thread;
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

u32 tSecondaryInterruptThread::threadMain(iThreadController*)
{
   while (_wakeUp->acquire(kWaitForever) && _state == kServing) {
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
