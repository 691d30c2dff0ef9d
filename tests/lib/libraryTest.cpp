#include "lib/tLibTPLibrary.h"
#include "lib/tLibraryTest.h"
#include "os/tBackgroundTask.h"

#include <qvzor/dispatcher.h>
#include <qvzor/socket.h>

#include <gmock/gmock.h>

using namespace testing;

namespace {

using Library = tLibraryTest;

auto counterOf(iLib* library)
{
   return reinterpret_cast<i32 (*)()>(iLib_getFunction(library, "counterLibraryNext", nullptr));
}

TEST_F(Library, QueryAndLoadJudgeAddressesAlike)
{
   std::pair<char const*, i32> const cases[] = {{"ZORKTP://localhost/emptyLibrary", 0},
                                                {"zorltp://localhost/emptyLibrary", 0},
                                                {"zorptp://localhost/a", kStatusNotSupported},
                                                {"zorktp://LOCALHOST/a", kStatusNotSupported},
                                                {"zorktp://", kStatusNotSupported},
                                                {"zorxtp://localhost/a", kStatusMalformedAddress},
                                                {"zorktp:/localhost/a", kStatusMalformedAddress},
                                                {"zorktp://localhost", kStatusMalformedAddress},
                                                {"zorktp://localhost/", kStatusMalformedAddress},
                                                {"zorktp://localhost/QVZORU", kStatusMalformedAddress},
                                                {"zor", kStatusMalformedAddress},
                                                {nullptr, kStatusMalformedAddress}};
   for (auto [address, expected] : cases) {
      SCOPED_TRACE(address ? address : "null");
      tLibParamLoad const parameter{address, 0};
      EXPECT_EQ(STATUS_OF(EXPECT_EQ(iLib_queryLoad(&parameter, status), expected == 0 ? 2u : 0u)), expected);
      EXPECT_EQ(STATUS_OF(iLib_load(&parameter, status)), expected);
   }
   EXPECT_EQ(libQueryLoad({.address = "zorktp://localhost/qvzoru"}, nullptr), 2u);
}

TEST_F(Library, FindsTheModuleFileByItsName)
{
   install("emptyLibrary", "kelda/system/sub/inner.out");
   machine.writeFile("kelda/system/text.out", "not a module");

   for (auto name : {"emptyLibrary", "emptyLibrary.out", "/c/kelda/system/sub/inner.out"})
      EXPECT_EQ(STATUS_OF(load(name, status)), 0) << name;
   for (auto name : {"missing", "text", "sub/inner", "sub/inner.out", "/c/kelda/system/sub/inner"})
      EXPECT_EQ(STATUS_OF(EXPECT_EQ(load(name, status), nullptr)), kStatusModuleNotFound) << name;
}

TEST_F(Library, PrefersTheWorkingDirectoryToTheSystems)
{
   install("counterLibrary", "work/emptyLibrary.out");
   auto const before = std::filesystem::current_path();
   current_path(machine.pathOf("work"));
   load("emptyLibrary");
   current_path(before);
   EXPECT_EQ(nSim::takeConsole(), "counter started\n");
}

TEST_F(Library, IsLoadedOnceAndUnloadedWithItsLastReference)
{
   iLib* const library = load("counterLibrary");
   ASSERT_NE(library, nullptr);
   EXPECT_EQ(load("COUNTERlibrary", nullptr, 0x80000000), library);

   EXPECT_EQ(statusOf([&](i32* status) { iLib_unload(library, status); }, -1), -1);
   EXPECT_EQ(statusOf([&](i32* status) { iLib_unload(library, status); }, 1), 0);
   EXPECT_EQ(nSim::takeConsole(), "counter started\n");
   EXPECT_EQ(STATUS_OF(iLib_unload(library, status)), 0);
   EXPECT_EQ(nSim::takeConsole(), "counter stopped: 0\n");
   EXPECT_EQ(STATUS_OF(iLib_unload(library, status)), kStatusInvalidObject);
}

TEST_F(Library, ANewInstanceHasItsOwnStaticsAndServesLaterLoads)
{
   iLib* const first = load("counterLibrary");
   auto const firstCounter = counterOf(first);
   EXPECT_EQ(firstCounter(), 1);

   iLib* const second = load("counterLibrary", nullptr, 0x80010000);
   ASSERT_THAT(second, AllOf(NotNull(), Ne(first)));
   EXPECT_EQ(counterOf(second)(), 1);
   EXPECT_EQ(firstCounter(), 2);
   EXPECT_EQ(load("counterLibrary"), second);
}

TEST_F(Library, HasOneAttributeAndFindsOnlyFunctions)
{
   iLib* const library = load("counterLibrary");
   EXPECT_EQ(iLib_get(library, iLib::tAttrib(1), nullptr), 0x80000003);
   EXPECT_EQ(STATUS_OF(iLib_get(library, iLib::tAttrib(0), status)), kStatusInvalidAttribute);
   EXPECT_EQ(STATUS_OF(iLib_set(library, iLib::tAttrib(1), 0, status)), kStatusInvalidAttribute);

   EXPECT_EQ(library->getFunction("iLib_load", nullptr), reinterpret_cast<void*>(&iLib_load));
   for (char const* name : {"gCounterLibraryCount", "noSuchFunction"})
      EXPECT_EQ(STATUS_OF(EXPECT_EQ(library->getFunction(name, status), nullptr)), kStatusSymbolNotFound) << name;
}

TEST_F(Library, TheModuleTransportServesNeitherDispatchersNorSockets)
{
   tLibTPLibrary module{"zorktp://localhost/counterLibrary", nullptr};
   EXPECT_EQ(module.get(iLib::tAttrib(1), nullptr), 0x80000002);
   EXPECT_EQ(STATUS_OF(module.getDispatcher("add", status)), kStatusNotSupported);
   EXPECT_EQ(STATUS_OF(module.createSocketByName("counter", nullptr, 0, status)), kStatusNotSupported);
}

TEST_F(Library, ARunOfPlainCallsSurvivesAFailedLoad)
{
   i32 status = 0;
   iLib* const library = load("missing", &status);
   iLib_flush(library, &status);
   iLibDispatcherReference_call(iLib_getDispatcher(library, "add", &status), nullptr, 0, 0, &status);
   iLib_unload(library, &status);
   EXPECT_EQ(status, kStatusModuleNotFound);
}

TEST_F(Library, AFailedStartFailsItsOwnLoadAndNoOther)
{
   EXPECT_EQ(STATUS_OF(EXPECT_EQ(load("failingLibrary", status), nullptr)), kStatusModuleNotFound);
   EXPECT_EQ(nSim::takeConsole(), "failing stopped, with its helper\n");
   EXPECT_THAT(nSim::leftovers(), Not(Contains("a loaded module")));

   EXPECT_EQ(STATUS_OF(load("warningLibrary", status)), 0);
   EXPECT_EQ(nSim::takeConsole(), "failing stopped, with its helper\n");
}

TEST_F(Library, AnErrorReportedOutsideALoadAborts)
{
   EXPECT_FALSE(nSim::aborts([] { libSetSSPackageClientLoadStatus(kWarningUnknownAttribute); }));
   EXPECT_TRUE(nSim::aborts([] { libSetSSPackageClientLoadStatus(kStatusInvalidAttribute); }));
}

TEST_F(Library, ShutdownUnloadsWhatIsLeftAfterTheSocketServiceHasStopped)
{
   for (int i = 0; i < 3; ++i) load("counterLibrary");
   reload();
   EXPECT_EQ(nSim::takeConsole(), "counter started\ncounter stopped: -50104\n");
}

TEST_F(Library, TasksThatLoadAtOnceShareOneInstance)
{
   underSeeds(8, [] {
      iLib* loaded[2] = {};
      {
         nSim::tBackgroundTask const first{[&] { loaded[0] = load("counterLibrary"); }};
         nSim::tBackgroundTask const second{[&] { loaded[1] = load("counterLibrary"); }};
      }
      EXPECT_EQ(loaded[0], loaded[1]);
      for (iLib* library : loaded) libUnload(library, nullptr);
      EXPECT_EQ(nSim::takeConsole(), "counter started\ncounter stopped: 0\n");
   });
}

TEST_F(Library, ServesAClientOrFailsCleanlyWhenMemoryRunsOut)
{
   underAllocationFailures([](tAllocationFault& fault) {
      i32 status = 0, amount = 5;
      u32 count = 0;
      fault.during([&] {
         iLib* const library = load("counterLibrary", &status);
         if (!library) return;

         if (auto* const add = library->getDispatcher("add", &status)) (*add)(&amount, 0, 0, &status);
         iLibSocket* socket = library->createSocketByName("counter", nullptr, 0, &status);
         if (socket) (*socket)(nullptr, 0, nullptr, 0, &count, 0, 0, &status);
         library->destroySocket(socket, &status);
         libUnload(library, nullptr);
      });
      EXPECT_EQ(count, status == 0 ? 6u : 0u);
      EXPECT_TRUE(status == 0 || fault.struck()) << status;
   });
}

} // namespace
