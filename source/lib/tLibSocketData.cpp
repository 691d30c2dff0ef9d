#include "lib/tLibSocketData.h"

#include <qvzor/core/tList.h>
#include <qvzor/string.h>
#include <qvzor/thread.h>

#include "lib/tServiceLock.h"
#include "log/moduleLog.h"
#include "sync/tOpenSync.h"

#include <optional>
#include <utility>

struct tLibSocketEntry : tListLink {
   tLibSocketEntry(iLibSocket* made, iLibSocketListener* maker, i32* status)
      : serving{made}, listener{maker}, callDone{{.species = iSync::kEventAuto}, status}
   {}

   iLibSocket* serving;
   iLibSocketListener* listener;
   tOpenSync callDone;
   u32 handle = kNoHandle;
   u32 processId = tProcessUtility::getCurrentProcessId();
   u32 callsInProgress = 0;
   bool valid = true; ///< Until an unregistration or the end of its process begins to destroy it.
};

struct tLibSocketListenerEntry {
   bool isNamed(char const* wanted) const { return wanted && name && *name == wanted; }

   iLibSocketListener* listener;
   std::optional<tSSString> name{};
   bool active = true;               ///< Until its unregistration begins.
   tList<tLibSocketEntry> sockets{}; ///< Newest first.
};

constinit iSync* tLibSocketData::_mutex = nullptr;
constinit tHandleTable<tLibSocketListenerEntry*>* tLibSocketData::_socketListenerList = nullptr;
constinit tHandleTable<tLibSocketEntry*>* tLibSocketData::_socketList = nullptr;

namespace {

constexpr u32 kNoRestingHandles = 0;

template <typename T>
void createTable(tHandleTable<T*>*& table, tStatus& status)
{
   table = new (kMemDefault, status) tHandleTable<T*>{nullptr, kNoRestingHandles, status};
}

template <typename T>
void destroyTable(tHandleTable<T*>*& table)
{
   if (!table) return;

   for (u32 handle = table->firstHandle(); handle != kNoHandle; handle = table->nextHandle(handle))
      delete table->lookup(handle);
   delete std::exchange(table, nullptr);
}

} // namespace

i32 tLibSocketData::init(void*)
{
   tStatus status;
   _mutex = syncOpen({.species = iSync::kMutex, .flags = kSyncRecursive}, status);
   createTable(_socketListenerList, status);
   createTable(_socketList, status);

   if (status.failed()) {
      ZOR_LOG_FAILURE("init: Library init failed. status=%d\n", status.code());
      cleanup(nullptr);
   }
   return status.code();
}

i32 tLibSocketData::cleanup(void*)
{
   destroyTable(_socketList);
   destroyTable(_socketListenerList);
   syncClose(std::exchange(_mutex, nullptr));
   return kStatusSuccess;
}

i32 tLibSocketData::destroySocketPerProcess(void*)
{
   tStatus status;
   tServiceLock held{_mutex, status};
   if (status.failed()) return status.code();

   for (u32 handle = _socketList->firstHandle(); handle != kNoHandle;) {
      tLibSocketEntry& socket = *_socketList->lookup(handle);
      if (socket.processId != tProcessUtility::getCurrentProcessId()) {
         handle = _socketList->nextHandle(handle);
         continue;
      }

      socket.valid = false;
      _destroyWhenIdle(socket, held, nullptr);
      handle = _socketList->firstHandle(); // Any other socket may have gone meanwhile.
   }
   return status.code();
}

/// The handle of the first listener that `wanted` accepts, or kNoHandle.
template <typename tPredicate>
u32 tLibSocketData::_findListener(tPredicate wanted)
{
   u32 handle = _socketListenerList->firstHandle();
   while (handle != kNoHandle && !wanted(*_socketListenerList->lookup(handle)))
      handle = _socketListenerList->nextHandle(handle);
   return handle;
}

u32 tLibSocketData::createSocket(char const* listenerName, u32 listenerHandle, void* argument, u32 word,
                                 i32* callerStatus)
{
   tStatus status{callerStatus};
   tServiceLock held{_mutex, status};
   if (status.failed()) return 0;

   if (listenerHandle == 0) listenerHandle = _findListener([=](auto& entry) { return entry.isNamed(listenerName); });
   tLibSocketListenerEntry const* const entry = _socketListenerList->lookup(listenerHandle);
   if (!entry || !entry->active) return status.set(kStatusSocketFailed, u32{0});

   iLibSocketListener* const listener = entry->listener;
   iLibSocket* serving = listener->createSocket(argument, word, status);
   if (!serving) return status.set(kStatusSocketFailed, u32{0});

   u32 const handle = _fileSocket(serving, listenerHandle, status);
   if (status.failed()) listener->destroySocket(serving, tStatus{});
   return handle;
}

u32 tLibSocketData::_fileSocket(iLibSocket* serving, u32 listenerHandle, tStatus& status)
{
   // The listener has just run, and may have unregistered itself.
   tLibSocketListenerEntry* const maker = _socketListenerList->lookup(listenerHandle);
   if (!maker) status.set(kStatusSocketFailed);
   if (status.failed()) return 0;

   tOwned<tLibSocketEntry> socket{new (kMemDefault, status) tLibSocketEntry{serving, maker->listener, status}};
   if (status.succeeded()) socket->handle = _socketList->allocate(socket.get(), status);
   if (status.failed()) return 0;

   maker->sockets.prepend(*socket);
   return socket.release()->handle;
}

void tLibSocketData::sendSocket(u32 handle, void* input, u32 inputSize, void* output, u32 outputSize, u32* count,
                                u32 word1, u32 word2, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (count) *count = 0;

   tServiceLock held{_mutex, status};
   if (status.failed()) return;

   tLibSocketEntry* const socket = _socketList->lookup(handle);
   if (!socket || !socket->valid) return status.set(kStatusSocketMissing);

   ++socket->callsInProgress;
   held.release();
   (*socket->serving)(input, inputSize, output, outputSize, count, word1, word2, status);
   held.acquire();
   --socket->callsInProgress;
   socket->callDone->release();
}

void tLibSocketData::destroySocket(u32 handle, i32* callerStatus)
{
   tStatus status{callerStatus};
   tServiceLock held{_mutex, status};
   if (status.failed()) return;

   tLibSocketEntry* const socket = _socketList->lookup(handle);
   if (!socket) return status.set(kStatusSocketMissing);
   _destroyWhenIdle(*socket, held, status);
}

/// Lets go of the lock while it waits. Null if somebody else destroyed the socket meanwhile.
tLibSocketEntry* tLibSocketData::_waitUntilIdle(tLibSocketEntry& socket, tServiceLock& held)
{
   if (socket.callsInProgress == 0) return &socket;

   // Several tasks may wait for one call. Each keeps the event alive for itself, and wakes the next when it leaves.
   tOpenSync const callDone{socket.callDone, nullptr};
   u32 const handle = socket.handle;
   tLibSocketEntry* current = &socket;
   while (current && current->callsInProgress != 0) {
      held.release();
      callDone->acquire(kWaitForever);
      held.acquire();
      current = _socketList->lookup(handle);
   }
   callDone->release();
   return current;
}

void tLibSocketData::_destroyWhenIdle(tLibSocketEntry& socket, tServiceLock& held, i32* status)
{
   tOwned<tLibSocketEntry> const idle{_waitUntilIdle(socket, held)};
   if (!idle) return;

   // Out of the tables first, since the listener may call back into the service.
   _socketList->free(idle->handle);
   idle->unlink();
   idle->listener->destroySocket(idle->serving, tStatus{status});
}

u32 iLibSocketListener::registerSocketListener(iLibSocketListener const* listener, char const* name, i32* callerStatus)
{
   tStatus status{callerStatus};
   tServiceLock held{tLibSocketData::_mutex, status};
   if (!listener) status.set(kStatusInvalidObject);
   if (status.failed()) return 0;

   auto const clashes = [=](auto& entry) { return entry.listener == listener || entry.isNamed(name); };
   if (tLibSocketData::_findListener(clashes) != kNoHandle) return status.set(kStatusListenerExists, u32{0});

   tOwned<tLibSocketListenerEntry> entry{new (kMemDefault)
                                            tLibSocketListenerEntry{const_cast<iLibSocketListener*>(listener)}};
   if (!entry || (name && entry->name.emplace(name).failed())) return status.set(kStatusMemoryFull, u32{0});

   u32 const handle = tLibSocketData::_socketListenerList->allocate(entry.get(), status);
   if (status.failed()) return 0;

   static_cast<void>(entry.release()); // The table owns it now.
   return handle;
}

void iLibSocketListener::unregisterSocketListener(u32 listenerHandle, i32* callerStatus)
{
   tStatus status{callerStatus};
   tServiceLock held{tLibSocketData::_mutex, status};
   if (listenerHandle == 0) status.set(kStatusInvalidObject);
   if (status.failed()) return;

   auto& listeners = *tLibSocketData::_socketListenerList;
   if (!listeners.contains(listenerHandle)) return status.set(kStatusUnknownHandle);

   // Looked up afresh after each socket: while this task waited, another may have finished the same unregistration.
   while (tLibSocketListenerEntry* const entry = listeners.lookup(listenerHandle)) {
      entry->active = false;
      if (tLibSocketEntry* const socket = entry->sockets.first()) {
         socket->valid = false;
         tLibSocketData::_destroyWhenIdle(*socket, held, nullptr);
      } else {
         listeners.free(listenerHandle);
         delete entry;
      }
   }
}
