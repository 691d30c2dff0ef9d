#include "support/tMachine.h"
#include "tFigure.h"

#include "lib/tLibSocketData.h"

namespace {

/// Serves every client with one socket, so that only the service's own work is measured.
class tListener : public iLibSocketListener, iLibSocket {
public:
   int live = 0;

private:
   void operator()(void*, u32, void*, u32, u32*, u32, u32, i32*) override {}

   iLibSocket* createSocket(void*, u32, i32*) override
   {
      ++live;
      return this;
   }

   void destroySocket(iLibSocket*&, i32*) override { --live; }
};

/// As many newer sockets of another listener stay open, which a walk over all sockets would pass again and again.
template <int kSockets>
void unregisterListener(benchmark::State& state)
{
   tMachine machine;
   if (!machine.attach()) return state.SkipWithError("the module did not start");

   i32 status = kStatusSuccess;
   auto const serve = [&](tListener& listener) {
      u32 const handle = iLibSocketListener::registerSocketListener(&listener, nullptr, &status);
      for (int i = 0; i < kSockets; ++i) tLibSocketData::createSocket(nullptr, handle, nullptr, 0, &status);
      return handle;
   };

   tListener measured, other;
   for (auto _ : state) {
      state.PauseTiming();
      u32 const measuredHandle = serve(measured);
      u32 const otherHandle = serve(other);
      state.ResumeTiming();

      iLibSocketListener::unregisterSocketListener(measuredHandle, &status);

      state.PauseTiming();
      iLibSocketListener::unregisterSocketListener(otherHandle, &status);
      state.ResumeTiming();
   }
   if (status != kStatusSuccess || measured.live != 0) state.SkipWithError("the sockets did not come and go");
   countPerItem(state, kSockets);
}

tFigure const sScale{"sockets.scale", 3, unregisterListener<2000>, unregisterListener<100>};

} // namespace
