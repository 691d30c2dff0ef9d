#include "lib/tLibraryTest.h"
#include "os/tBackgroundTask.h"

#include <qvzor/socket.h>

#include <gmock/gmock.h>

using namespace std::chrono_literals;
using namespace testing;

namespace {

constexpr u32 kRefusedSilently = 100;
constexpr u32 kRefusedWithError = 101;

/// A socket is known by the word that it was made with. A call counts its sizes and lasts `word1` milliseconds.
struct tListener : iLibSocketListener {
   struct tServing : iLibSocket {
      explicit tServing(u32 word) : id{word} {}

      void operator()(void*, u32 inputSize, void*, u32 outputSize, u32* count, u32 word1, u32 word2,
                      i32* status) override
      {
         ++calls;
         if (word1 != 0) nSim::sleepFor(std::chrono::milliseconds{word1});
         *count += inputSize * 10 + outputSize;
         *status = i32(word2);
         --calls;
      }

      u32 id;
      int calls = 0;
   };

   iLibSocket* createSocket(void*, u32 word, i32* status) override
   {
      if (word == kRefusedWithError) *status = kStatusInUse;
      return word < kRefusedSilently ? new tServing{word} : nullptr;
   }

   void destroySocket(iLibSocket*& socket, i32*) override
   {
      std::unique_ptr<tServing> const serving{static_cast<tServing*>(socket)};
      EXPECT_EQ(serving->calls, 0);
      destroyed.push_back(serving->id);
   }

   std::vector<u32> destroyed;
};

class Socket : public tLibraryTest {
protected:
   void SetUp() override
   {
      tLibraryTest::SetUp();
      serve();
   }

   void serve()
   {
      listener.destroyed.clear();
      library = load("emptyLibrary");
      handle = iLibSocketListener::registerSocketListener(&listener, "name", nullptr);
   }

   iLibSocket* connect(u32 id, i32* status = nullptr)
   {
      return library->createSocketByName("name", nullptr, id, status);
   }
   i32 destroy(iLibSocket*& socket) { return STATUS_OF(library->destroySocket(socket, status)); }
   static i32 unregister(u32 which) { return STATUS_OF(iLibSocketListener::unregisterSocketListener(which, status)); }

   /// The status and the count.
   static std::pair<i32, u32> call(iLibSocket* socket, u32 milliseconds = 0, i32 answer = 0)
   {
      u32 count = 999;
      i32 const code = STATUS_OF((*socket)(nullptr, 4, nullptr, 2, &count, milliseconds, u32(answer), status));
      return {code, count};
   }

   tListener listener;
   iLib* library = nullptr;
   u32 handle = 0;
};

TEST_F(Socket, AListenerAndItsNameAreRegisteredOnce)
{
   auto const add = iLibSocketListener::registerSocketListener;
   tListener second, third;
   EXPECT_EQ(handle, 0xC0000000);
   EXPECT_EQ(STATUS_OF(EXPECT_EQ(add(&listener, nullptr, status), 0u)), kStatusListenerExists);
   EXPECT_EQ(STATUS_OF(add(&second, "name", status)), kStatusListenerExists);
   EXPECT_EQ(STATUS_OF(add(nullptr, "other", status)), kStatusInvalidObject);
   EXPECT_EQ(STATUS_OF(add(&second, nullptr, status); add(&third, nullptr, status)), 0);

   EXPECT_EQ(unregister(0), kStatusInvalidObject);
   EXPECT_EQ(unregister(handle), 0);
   EXPECT_EQ(unregister(handle), kStatusUnknownHandle);
   EXPECT_EQ(STATUS_OF(add(&listener, "name", status)), 0);
}

TEST_F(Socket, CarriesCallsToTheServingEnd)
{
   iLibSocket* byName = connect(1);
   iLibSocket* byHandle = library->createSocketByHandle(handle, nullptr, 2, nullptr);
   EXPECT_THAT(call(byName), Pair(0, 42));
   EXPECT_THAT(call(byHandle, 0, -7), Pair(-7, 42));

   EXPECT_EQ(destroy(byName), 0);
   EXPECT_EQ(statusOf([&](i32* status) { library->destroySocket(byHandle, status); }, -1), -1);
   EXPECT_TRUE(!byName && !byHandle);
   EXPECT_THAT(listener.destroyed, ElementsAre(1, 2));
}

TEST_F(Socket, IsRefusedWithoutAWillingListener)
{
   for (u32 unknown : {u32{0}, handle + 1})
      EXPECT_EQ(STATUS_OF(library->createSocketByHandle(unknown, nullptr, 1, status)), kStatusSocketFailed);
   for (char const* unknown : {"Name", static_cast<char const*>(nullptr)})
      EXPECT_EQ(STATUS_OF(library->createSocketByName(unknown, nullptr, 1, status)), kStatusSocketFailed);

   EXPECT_EQ(STATUS_OF(EXPECT_EQ(connect(kRefusedSilently, status), nullptr)), kStatusSocketFailed);
   EXPECT_EQ(STATUS_OF(connect(kRefusedWithError, status)), kStatusInUse);
}

TEST_F(Socket, AListenerThatUnregistersItselfGetsItsNewSocketBack)
{
   struct tLeaving : tListener {
      iLibSocket* createSocket(void* argument, u32 word, i32* status) override
      {
         unregisterSocketListener(*static_cast<u32*>(argument), status);
         return tListener::createSocket(argument, word, status);
      }
   } leaving;

   u32 own = iLibSocketListener::registerSocketListener(&leaving, nullptr, nullptr);
   EXPECT_EQ(STATUS_OF(EXPECT_EQ(library->createSocketByHandle(own, &own, 1, status), nullptr)), kStatusSocketFailed);
   EXPECT_THAT(leaving.destroyed, ElementsAre(1));
}

TEST_F(Socket, UnregistrationOutwaitsACallAndThenDestroysNewestFirst)
{
   underSeeds(20, [&] {
      serve();
      tListener bystander;
      u32 const otherHandle = iLibSocketListener::registerSocketListener(&bystander, nullptr, nullptr);
      iLibSocket* sockets[] = {connect(1), connect(2), connect(3)};
      iLibSocket* other = library->createSocketByHandle(otherHandle, nullptr, 4, nullptr);

      nSim::tBackgroundTask caller{[&] { EXPECT_THAT(call(sockets[2], 1000), Pair(0, 42)); }};
      nSim::settle();
      nSim::tBackgroundTask remover{[&] { EXPECT_EQ(unregister(handle), 0); }};
      nSim::settle();
      EXPECT_FALSE(remover.done());
      EXPECT_EQ(STATUS_OF(connect(5, status)), kStatusSocketFailed);
      EXPECT_THAT(call(sockets[2]), Pair(kStatusSocketMissing, 0));

      remover.join();
      EXPECT_THAT(listener.destroyed, ElementsAre(3, 2, 1));
      for (iLibSocket*& socket : sockets) {
         EXPECT_THAT(call(socket), Pair(kStatusSocketMissing, 0));
         EXPECT_EQ(destroy(socket), kStatusSocketMissing);
      }
      EXPECT_THAT(call(other), Pair(0, 42));
      EXPECT_EQ(destroy(other), 0);
   });
}

TEST_F(Socket, SeveralTasksMayWaitForTheSameCalls)
{
   underSeeds(40, [&] {
      serve();
      iLibSocket* socket = connect(1);
      {
         nSim::tBackgroundTask const shortCall{[&] { call(socket, 500); }}, longCall{[&] { call(socket, 1000); }};
         nSim::settle();
         nSim::tBackgroundTask const destroyer{[&] { EXPECT_THAT(destroy(socket), AnyOf(0, kStatusSocketMissing)); }};
         nSim::tBackgroundTask const remover{[&] { EXPECT_EQ(unregister(handle), 0); }};
         EXPECT_EQ(unregister(handle), 0);
      }
      EXPECT_THAT(listener.destroyed, ElementsAre(1));
   });
}

TEST_F(Socket, ShutdownDestroysTheServingEnds)
{
   connect(1);
   connect(2);
   machine.detach();
   EXPECT_THAT(listener.destroyed, ElementsAre(2, 1));
   EXPECT_EQ(unregister(handle), kStatusNotAvailable);

   // The two client ends are still the clients', so this machine cannot be left clean.
   machine.powerCycle();
}

} // namespace
