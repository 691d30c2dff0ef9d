#include "lib/tLibraryTest.h"

#include <qvzor/dispatcher.h>

#include <gmock/gmock.h>

using namespace testing;

namespace {

using Dispatcher = tLibraryTest;

struct tConstant : iLib::iDispatcher {
   tConstant(char const* name, i32 value) : iDispatcher{name, nullptr}, result{value} {}
   i32 libDispatch(void*) override { return result; }

   i32 result;
};

i32 call(iLib::iDispatcherReference* reference, i32 data = 0, i32* status = nullptr)
{
   return iLibDispatcherReference_call(reference, &data, 0, 0, status);
}

i32 answerSeven(void*) { return 7; }

TEST_F(Dispatcher, IsReachedThroughAnyLibrary)
{
   iLib* const exporter = load("counterLibrary");
   auto* const own = iLib_getDispatcher(exporter, "add", nullptr);
   auto* const other = load("emptyLibrary")->getDispatcher("add", nullptr);
   ASSERT_TRUE(own && other && own != other);
   EXPECT_EQ(exporter->getDispatcher("add", nullptr), own);

   EXPECT_EQ(call(own, 40), 40);
   EXPECT_EQ(statusOf([&](i32* status) { EXPECT_EQ(call(own, 100, status), 0); }, -1), -1);
   EXPECT_EQ(call(other, 2), 42);

   EXPECT_EQ(iLibDispatcherReference_get(own, iLib::tAttrib(0), nullptr), 0x80000000);
   EXPECT_EQ(STATUS_OF(iLibDispatcherReference_set(own, iLib::tAttrib(0), 1, status)), 0);
   EXPECT_EQ(STATUS_OF(iLibDispatcherReference_set(own, iLib::tAttrib(1), 1, status)), kStatusInvalidAttribute);
   EXPECT_EQ(STATUS_OF(exporter->getDispatcher("Add", status)), kStatusInvalidObject);
   EXPECT_EQ(STATUS_OF(exporter->getDispatcher(nullptr, status)), kStatusInvalidObject);
}

TEST_F(Dispatcher, ANameIsExportedOnce)
{
   tConstant first{"name", 1}, otherCase{"Name", 2};
   EXPECT_EQ(STATUS_OF(iLib::exportDispatcher(&first, status); iLib::exportDispatcher(&otherCase, status)), 0);

   EXPECT_EQ(STATUS_OF(EXPECT_EQ(iLib_exportDispatcher("name", answerSeven, status), nullptr)),
             kStatusDispatcherExists);
   EXPECT_THAT(nSim::takeConsole(), AllOf(StartsWith("[qvzors] [QV-ZOR::Library]  Warning: "),
                                          EndsWith("called to export an existing dispatcher: name\n")));
   EXPECT_EQ(call(load("emptyLibrary")->getDispatcher("name", nullptr)), 1);

   EXPECT_EQ(STATUS_OF(iLib::exportDispatcher(nullptr, status)), kStatusInvalidObject);
   EXPECT_EQ(STATUS_OF(iLib_exportDispatcher(nullptr, answerSeven, status)), kStatusInvalidObject);
}

TEST_F(Dispatcher, ACachedReferenceOutlivesTheExportButNotANewOne)
{
   tConstant old{"name", 1}, successor{"name", 2};
   iLib* const library = load("emptyLibrary");
   iLib::exportDispatcher(&old, nullptr);
   auto* const reference = library->getDispatcher("name", nullptr);
   EXPECT_EQ(STATUS_OF(EXPECT_EQ(iLib::isValidDispatcher(&old, *status), 1u)), 0);

   iLib::unexportDispatcher(&old, nullptr);
   EXPECT_EQ(STATUS_OF(EXPECT_EQ(iLib::isValidDispatcher(&old, *status), 0u)), kStatusInvalidObject);
   EXPECT_EQ(STATUS_OF(iLib::unexportDispatcher(&old, status)), kStatusInvalidObject);
   EXPECT_EQ(library->getDispatcher("name", nullptr), reference);
   EXPECT_EQ(STATUS_OF(load("counterLibrary")->getDispatcher("name", status)), kStatusInvalidObject);

   iLib::exportDispatcher(&successor, nullptr);
   EXPECT_EQ(call(library->getDispatcher("name", nullptr)), 2);
   EXPECT_EQ(call(reference), 1);
}

TEST_F(Dispatcher, ThePlainUnexportWorksAfterAnError)
{
   auto* const dispatcher = iLib_exportDispatcher("seven", answerSeven, nullptr);
   EXPECT_EQ(statusOf([&](i32* status) { iLib_unexportDispatcher(dispatcher, status); }, -1), -1);
   EXPECT_EQ(STATUS_OF(load("emptyLibrary")->getDispatcher("seven", status)), kStatusInvalidObject);
}

} // namespace
