// The records of the threads that the module has started.
#pragma once

#include "thread/tThreadController.h"
#include "thread/tThreadListLock.h"

#include <qvzor/core/tList.h>

/// A plain function and its data as a thread body.
class tThreadWrapperForC final : public iThread {
public:
   tThreadWrapperForC() = default;
   tThreadWrapperForC(tThreadFunction function, void* data) : _function{function}, _data{data} {}

   u32 threadMain(iThreadController* controller) override { return _function(_data, controller); }

   bool isEmpty() const { return _function == nullptr; }
   void* data() const { return _data; }

private:
   tThreadFunction _function = nullptr;
   void* _data = nullptr;
};

/// Lives until both its thread has ended and the controller that started it is destroyed.
class tThreadInternal : public tListLink {
public:
   /// Runs `thread` or, without one, its own copy of `wrapper`.
   tThreadInternal(iThread* thread, tThreadWrapperForC const& wrapper, i32* status);

   tThreadBody body() const { return {_thread, _wrapper.data()}; }

   /// The whole life of the task. The record may be gone when this returns, and the task must then end at once.
   u32 run();

   u32 awaitResult(i32* status);

private:
   friend class tThreadFactoryInternal;

   u32 _referenceCount = 2; ///< The thread's and the controller's. Under the list lock.
   u32 _result = 0;
   bool _hasEnded = false; ///< Set with the other tasks kept off the processor until this one has ended.
   tThreadWrapperForC _wrapper;
   iThread* _thread;
   tThreadController _controller{0, this};
   tOpenSync _completion;
};

class tThreadFactoryInternal {
public:
   /// The "thread" row of the init tables. No thread's body may still be running at `cleanup`.
   static i32 init(void*);
   static i32 cleanup(void*);

   /// A listed record with both its references.
   static tThreadInternal* _createThread(iThread* thread, tThreadWrapperForC const& wrapper, i32* status);
   static void _releaseThread(tThreadInternal& record);

   /// Gives back the calling thread's own reference and wakes its joiner. Other tasks run again when this one ends.
   static void _finishThread(tThreadInternal& record);

   /// A copy, since the record may be gone as soon as the list is unlocked.
   static tThreadBody _findThread(iThreadController const& controller, i32* status);

private:
   /// Needs the list lock. False when that was the last reference, and the record is gone.
   static bool _dropReference(tThreadInternal& record);

   static tList<tThreadInternal> _threadInternalList;
   static tThreadListLock* _listLock;
};

/// The platform's part: keeps all other tasks off the processor for the rest of the calling task's life.
void _osRunUninterruptedToEnd();
