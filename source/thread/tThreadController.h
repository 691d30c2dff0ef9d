#pragma once

#include <qvzor/thread.h>

class tThreadInternal;

/// What runs in a task.
struct tThreadBody {
   iThread* thread = nullptr;
   void* data = nullptr; ///< Of a plain thread function.
};

class tThreadController final : public iThreadController {
public:
   /// A controller that did not start its task. The record, if given, must outlive it.
   explicit tThreadController(u32 taskId, tThreadInternal* record = nullptr) : _taskId{taskId}, _record{record} {}

   /// Starts the record's thread, and if that succeeds takes over one of the record's references.
   tThreadController(tThreadInternal& record, u32 stackSize, tPriority priority, i32* status);

   ~tThreadController() override;
   tThreadController(tThreadController const&) = delete;

   bool operator==(iThreadController const& other) const override { return _taskId == other.getThreadId(); }
   u32 join(i32* status) override;
   iThread* getThread(i32* status) override { return getBody(status).thread; }
   void setPriority(tPriority priority, i32* status) override;
   tPriority getPriority(i32* status) override;
   u32 getThreadId(i32*) const override { return _taskId; }

   tThreadBody getBody(i32* status) const;

   /// For the controller inside a record, once the task runs.
   void adoptCurrentTask() { _taskId = tThreadUtility::getCurrentThreadId(); }

private:
   u32 _taskId = 0;
   tThreadInternal* _record;
   bool _started = false;
};
