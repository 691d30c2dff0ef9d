#pragma once

#include <qvzor/handleTable.h>
#include <qvzor/socket.h>

class iSync;
class tServiceLock;
struct tLibSocketEntry;
struct tLibSocketListenerEntry;

/// The socket service: the registered listeners and the live sockets, both named by handles.
class tLibSocketData {
public:
   static i32 init(void*);

   /// Forgets what is still registered, without telling the listeners.
   static i32 cleanup(void*);

   static i32 dummyCreateSocketPerProcess(void*) { return kStatusSuccess; }

   /// Destroys the sockets that the calling process made.
   static i32 destroySocketPerProcess(void*);

   /// Returns the new socket's handle, or 0. The listener's name counts only if its handle is 0.
   static u32 createSocket(char const* listenerName, u32 listenerHandle, void* argument, u32 word, i32* status);
   static void sendSocket(u32 handle, void* input, u32 inputSize, void* output, u32 outputSize, u32* count, u32 word1,
                          u32 word2, i32* status);
   static void destroySocket(u32 handle, i32* status);

private:
   friend class iLibSocketListener;

   template <typename tPredicate>
   static u32 _findListener(tPredicate wanted);

   static u32 _fileSocket(iLibSocket* serving, u32 listenerHandle, tStatus& status);
   static tLibSocketEntry* _waitUntilIdle(tLibSocketEntry& socket, tServiceLock& held);
   static void _destroyWhenIdle(tLibSocketEntry& socket, tServiceLock& held, i32* status);

   /// Guards both tables and every entry. Its holder may take it again.
   static iSync* _mutex;
   static tHandleTable<tLibSocketListenerEntry*>* _socketListenerList;
   static tHandleTable<tLibSocketEntry*>* _socketList;
};
