// Sockets: connections from a client to an object that a library makes for it. Clients get theirs from `iLib`.
//
// Tasks only. Destroying a socket waits for the calls in progress on it, so a call must not destroy its own socket or
// unregister its listener. Once the module has stopped the service, everything is kStatusNotAvailable.
#pragma once

#include <qvzor/status.h>

/// Both ends of a socket.
class iLibSocket {
public:
   /// Runs the serving end in the caller's task, with no lock held; the arguments mean what the library says. `count`
   /// may be null, and is set to 0 first, whatever the status. kStatusSocketMissing once the listener has gone.
   virtual void operator()(void* input, u32 inputSize, void* output, u32 outputSize, u32* count, u32 word1, u32 word2,
                           i32* status) = 0;

   virtual ~iLibSocket() = default;
};

/// Makes the serving ends. Its two operations run under the service's lock, so one at a time.
class iLibSocketListener {
public:
   /// Returns the listener's handle, or 0. The listener stays the caller's; without a name it can be reached only by
   /// handle. kStatusListenerExists when it, or its name, is already registered.
   static u32 registerSocketListener(iLibSocketListener const* listener, char const* name, i32* status);

   /// Refuses new sockets at once, and returns when the listener's sockets have been destroyed, newest first.
   static void unregisterSocketListener(u32 listenerHandle, i32* status);

   /// Null refuses the client.
   virtual iLibSocket* createSocket(void* argument, u32 word, i32* status) = 0;
   virtual void destroySocket(iLibSocket*& socket, i32* status) = 0;

   virtual ~iLibSocketListener() = default;
};
