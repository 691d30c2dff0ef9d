#include "thread/zorThread.h"

#include "log/moduleLog.h"
#include "thread/awaitRelease.h"

#include <utility>

constinit tList<tThreadInternal> tThreadFactoryInternal::_threadInternalList;
tThreadListLock* tThreadFactoryInternal::_listLock = nullptr;

tThreadInternal::tThreadInternal(iThread* thread, tThreadWrapperForC const& wrapper, i32* status)
   : _wrapper{wrapper}, _thread{thread ? thread : &_wrapper}, _completion{{.species = iSync::kEventAuto}, status}
{}

u32 tThreadInternal::run()
{
   _controller.adoptCurrentTask();
   u32 const result = _result = _thread->threadMain(&_controller);
   tThreadFactoryInternal::_finishThread(*this);
   return result;
}

// The end is told by a flag as well as by the release, which may be lost, and a wait that fails is no end.
u32 tThreadInternal::awaitResult(i32* status)
{
   if (tStatus{status}.failed()) return 0;

   while (!_hasEnded) awaitRelease(*_completion, kReleasePassMs);
   return _result;
}

i32 tThreadFactoryInternal::init(void*)
{
   tStatus status;
   _listLock = new tThreadListLock{status};
   if (!_listLock) {
      status.set(kStatusMemoryFull);
      ZOR_LOG_FAILURE("init: Memory full. status=%d\n", status.code());
   } else if (status.failed()) {
      delete std::exchange(_listLock, nullptr);
      ZOR_LOG_FAILURE("init: Failure creating thread list mutex. status=%d\n", status.code());
   }
   return status.code();
}

i32 tThreadFactoryInternal::cleanup(void*)
{
   i32 const result = _listLock->run([] {
      for (tThreadInternal& record : _threadInternalList) {
         record.unlink();
         delete &record;
      }
   });
   delete std::exchange(_listLock, nullptr);
   return result;
}

tThreadInternal* tThreadFactoryInternal::_createThread(iThread* thread, tThreadWrapperForC const& wrapper,
                                                       i32* callerStatus)
{
   tStatus status{callerStatus};
   if (!thread && wrapper.isEmpty()) status.set(kStatusInvalidObject);
   if (status.failed()) return nullptr;

   auto* const record = new tThreadInternal{thread, wrapper, status};
   if (!record) return status.set(kStatusMemoryFull, nullptr);

   // Newest first: the record of an ended thread may still carry a task id that has since been given out again.
   if (status.succeeded()) status.set(_listLock->run([&] { _threadInternalList.prepend(*record); }));
   if (status.succeeded()) return record;

   delete record;
   return nullptr;
}

void tThreadFactoryInternal::_releaseThread(tThreadInternal& record)
{
   _listLock->run([&] { _dropReference(record); });
}

void tThreadFactoryInternal::_finishThread(tThreadInternal& record)
{
   bool mayBeJoined = true;
   i32 const locked = _listLock->run([&] {
      mayBeJoined = _dropReference(record);

      // Whoever is woken from here on may unload the module, so it must not run before this task has left its code.
      _osRunUninterruptedToEnd();
   });
   if (locked != kStatusSuccess) _osRunUninterruptedToEnd();
   if (!mayBeJoined) return;

   record._hasEnded = true;
   record._completion->release();
}

tThreadBody tThreadFactoryInternal::_findThread(iThreadController const& controller, i32* status)
{
   tThreadBody body;
   _listLock->run([&] {
      auto const runsInThatTask = [&](tThreadInternal& record) { return controller.operator==(record._controller); };
      if (auto const* record = _threadInternalList.find(runsInThatTask)) body = record->body();
   });
   if (!body.thread) tStatus{status}.set(kStatusThreadNotFound);
   return body;
}

bool tThreadFactoryInternal::_dropReference(tThreadInternal& record)
{
   if (--record._referenceCount > 0) return true;

   record.unlink();
   delete &record;
   return false;
}
