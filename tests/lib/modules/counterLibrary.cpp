// Offers a counter as a dispatcher, as a function and through sockets, and says when it starts and stops.
#include <qvzor/dispatcher.h>
#include <qvzor/log.h>
#include <qvzor/socket.h>

extern "C" {
i32 gCounterLibraryCount = 0;
i32 counterLibraryNext() { return ++gCounterLibraryCount; }
}

namespace {

i32 add(void* amount) { return gCounterLibraryCount += *static_cast<i32*>(amount); }

class tSocket : public iLibSocket {
   void operator()(void*, u32, void*, u32, u32* count, u32, u32, i32*) override { *count = u32(counterLibraryNext()); }
};

class tLibrary : public iLibSocketListener {
public:
   tLibrary() { ssprintf("counter started\n"); }

   ~tLibrary() override
   {
      tStatus status;
      unregisterSocketListener(_listener, status);
      iLib_unexportDispatcher(_dispatcher, nullptr);
      ssprintf("counter stopped: %d\n", int(status.code()));
   }

private:
   iLibSocket* createSocket(void*, u32, i32*) override { return new tSocket; }
   void destroySocket(iLibSocket*& socket, i32*) override { delete socket; }

   iLib::iDispatcher* _dispatcher = iLib_exportDispatcher("add", add, nullptr);
   u32 _listener = registerSocketListener(this, "counter", nullptr);
} sLibrary;

} // namespace
