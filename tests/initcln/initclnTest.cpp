#include "initcln/initcln.h"
#include "support/tModuleTest.h"

#include <qvzor/status.h>

#include <gmock/gmock.h>

#include <array>
#include <map>

namespace {

using testing::MatchesRegex;

std::string sCalls;
std::map<std::string, i32> sAnswers;

i32 record(void* call)
{
   sCalls += static_cast<char const*>(call);
   return sAnswers[static_cast<char const*>(call)];
}

constexpr tInitClnEntry row(char const* name, char const* init, char const* cleanup)
{
   return {name, init ? record : nullptr, const_cast<char*>(init), record, const_cast<char*>(cleanup)};
}

constexpr tInitClnEntry kPackage[] = {{}, row("a", "+a", "-a"), row("b", nullptr, "-b"), row("c", "+c", "-c"), {}};
constexpr tInitClnEntry kFirstProcess[] = {{}, row("p", "+p", "-p"), {}};
constexpr tInitClnEntry kNoServices[] = {{}, {}};
constexpr tInitClnEntry kEveryProcess[] = {{}, row("d", "+d", "-d"), row("e", "+e", "-e"), {}};

/// Puts tables that record their calls in place of the module's.
class StartUp : public tDetachedTest {
protected:
   StartUp() { swapTables(); }
   ~StartUp() override { swapTables(); }

   void swapTables() { std::swap_ranges(tables.begin(), tables.end(), gInitClnTableDirectory); }

   std::string callsOfALoadAndUnload(std::map<std::string, i32> answers)
   {
      sAnswers = std::move(answers);
      sCalls.clear();
      if (!machine.attach()) sCalls += " abort";
      machine.detach();
      machine.detach();
      return sCalls;
   }

   std::array<tInitClnEntry const*, 3> tables{kPackage, kFirstProcess, kEveryProcess};
};

TEST_F(StartUp, StopsInReverseExactlyWhatHadStarted)
{
   EXPECT_EQ(callsOfALoadAndUnload({{"+c", kWarningUnknownAttribute}}), "+a+c+p+d+e-e-d-p-c-b-a");
   EXPECT_EQ(callsOfALoadAndUnload({{"+a", kStatusMemoryFull}}), "+a abort");
   EXPECT_EQ(callsOfALoadAndUnload({{"+c", kStatusMemoryFull}}), "+a+c-b-a abort");
   EXPECT_EQ(callsOfALoadAndUnload({{"+p", kStatusMemoryFull}}), "+a+c+p-c-b-a abort");
   EXPECT_EQ(callsOfALoadAndUnload({{"+e", kStatusMemoryFull}}), "+a+c+p+d+e-d-p-c-b-a abort");
}

TEST_F(StartUp, ALevelWithoutServicesStartsAndStopsNothing)
{
   gInitClnTableDirectory[kInitCln1stProcess] = kNoServices;
   EXPECT_EQ(callsOfALoadAndUnload({}), "+a+c+d+e-e-d-c-b-a");
   EXPECT_EQ(callsOfALoadAndUnload({{"+e", kStatusMemoryFull}}), "+a+c+d+e-d-c-b-a abort");
}

TEST_F(StartUp, LogsFailingRowsAndGoesOnCleaning)
{
   EXPECT_EQ(callsOfALoadAndUnload({{"+d", kStatusMemoryFull}, {"-c", kStatusNotPossible}}), "+a+c+p+d-p-c-b-a abort");
   std::string const head = R"(\[qvzors\]  Warning: \./source/initcln/initcln\.cpp:[0-9]+ - VxWorks: )";
   EXPECT_THAT(nSim::takeConsole(), MatchesRegex(head + "Init kInitClnEveryProcess: d: failed! status=-50352\n" + head +
                                                 "Cleanup kInitClnPackage: c: failed! status=-50150\n"));
}

TEST_F(StartUp, AFailedStartEndsTheProgram)
{
   sAnswers = {{"+a", kStatusMemoryFull}};
   EXPECT_DEATH(processAttach(), "Init kInitClnPackage: a: failed");
}

TEST(InitTables, ListTheServicesInTheOrderOfTheirNeeds)
{
   std::string names;
   for (tInitClnEntry const* table : gInitClnTableDirectory) {
      for (auto const* entry = table + 1; entry->name; ++entry) names += entry->name + std::string{" "};
      names += "| ";
   }
   EXPECT_EQ(names,
             "guid sysInfo timer memory sync thread lib socket msgQ bus busDevice | bus | memory socket msgQ bus | | ");
}

} // namespace
