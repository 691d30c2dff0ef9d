// Threads and the one process. For tasks only, unless an operation says otherwise.
#pragma once

#include <qvzor/status.h>

class iThreadController;

/// The body of a thread. It stays its maker's, and must live until `threadMain` has returned.
class iThread {
public:
   virtual ~iThread() = default;

   /// `controller` names this thread and is valid for the length of the call. The result goes to `join`. Give back
   /// every mutex before returning: one that the thread still holds when it ends stays held for good, and every other
   /// task that takes it waits until its timeout. The stand-in reports such an end as misuse.
   virtual u32 threadMain(iThreadController* controller) = 0;
};

class iThreadController {
public:
   /// VxWorks priorities 255, 110, 100, 80 and 6. Any other value is kStatusInvalidValue.
   enum tPriority : i32 { kPriorityLowest = -2, kPriorityLow, kPriorityNormal, kPriorityHigh, kPriorityHighest };

   /// Whether both name the same task.
   virtual bool operator==(iThreadController const& other) const = 0;

   /// Waits for the thread's end and returns its result, as often as asked. kStatusJoinFailed unless this is the
   /// controller that `create` returned.
   virtual u32 join(i32* status = nullptr) = 0;

   /// kStatusThreadNotFound for a task that was not started through `create`.
   virtual iThread* getThread(i32* status = nullptr) = 0;

   /// Both give kStatusOSError once the task has ended.
   virtual void setPriority(tPriority priority, i32* status = nullptr) = 0;
   virtual tPriority getPriority(i32* status = nullptr) = 0;

   /// The VxWorks task id, whatever the status.
   virtual u32 getThreadId(i32* status = nullptr) const = 0;

   virtual ~iThreadController() = default;
};

class tThreadControllerFactory {
public:
   static constexpr u32 kDefaultStackSize = 0x8000;

   /// The one kind that is refused, with kStatusThreadKindNotSupported. All others give an ordinary task.
   static constexpr u32 kUnsupportedThreadKind = 2;

   struct tParam {
      u32 version = 1;
      iThread* thread = nullptr;
      u32 stackSize = 0; ///< In bytes; 0 is `kDefaultStackSize`.
      iThreadController::tPriority priority = iThreadController::kPriorityNormal;
      u32 kind = 0;
   };

   /// Starts a thread, which may run before this returns.
   static iThreadController* create(tParam const& param, i32* status = nullptr);

   /// A controller for the calling task.
   static iThreadController* createCurrent(i32* status = nullptr);

   /// Deletes the controller, whatever the status, and neither stops nor awaits its thread. Null is ignored.
   static void destroy(iThreadController* controller, i32* status = nullptr);
};

class tThreadUtility {
public:
   /// Any context may call.
   static u32 getCurrentThreadId();

   /// Lets other tasks of the caller's priority run. Returns 0; the controller is not used.
   static i32 yield(iThreadController* controller = nullptr, i32* status = nullptr);

   /// Waits for at least this long. At interrupt level it returns at once.
   static void sleep(u32 milliseconds, i32* status = nullptr);
};

class iProcess {
public:
   virtual ~iProcess() = default;
};

/// The kernel is one process, number 1.
class tProcessUtility {
public:
   static u32 getCurrentProcessId();
};

u32 processGetID(i32* status = nullptr);

enum tPortKind : u32 { kPortKindParallel = 2, kPortKindSerial = 3 };

struct tPortSettings {
   u32 interruptLine = 0;
   u32 ioBase = 0;
   u32 ioLength = 0;
   u32 spare[5]{};
};

/// Asks the platform for the resources of a host port and returns a status. VxWorks knows none: it fills nothing.
i32 ssGetPortSetting(tPortKind kind, u32 portNumber, tPortSettings* settings);

extern "C" {
using tThreadFunction = u32 (*)(void* data, iThreadController* controller);

iThreadController* tThreadControllerFactory_create(tThreadFunction function, void* data, u32 stackSize,
                                                   iThreadController::tPriority priority, u32 kind, i32* status);
iThreadController* tThreadControllerFactory_createCurrent(i32* status);
void tThreadControllerFactory_destroy(iThreadController* controller, i32* status);

/// 0 when either is null.
u32 iThreadController_isThreadEqual(iThreadController const* controller, iThreadController const* other);
u32 iThreadController_join(iThreadController* controller, i32* status);

/// The data of a thread made by `tThreadControllerFactory_create`, also after its end; null for any other thread.
void* iThreadController_getThreadData(iThreadController* controller, i32* status);
void iThreadController_setPriority(iThreadController* controller, iThreadController::tPriority priority, i32* status);
iThreadController::tPriority iThreadController_getPriority(iThreadController* controller, i32* status);
i32 tThreadUtility_yield(iThreadController* controller, i32* status);
void tThreadUtility_sleep(u32 milliseconds, i32* status);
}
