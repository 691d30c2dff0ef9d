#include "support/tModuleTest.h"

#include <qvzor/log.h>
#include <qvzor/status.h>

#include <vx/tasks.h>

namespace {

using Log = tDetachedTest;

TEST_F(Log, BuildsALineFromItsLabelsAndLevel)
{
   _zorLogEvent("tag", "here - ", 20, "kind", "%d apples\n", 3);
   EXPECT_EQ(nSim::takeConsole(), "[tag] [kind]  Warning: here - 3 apples\n");

   for (i32 const level : {-1, 10, 11, 21, 30, 31}) _zorLogEvent("", "", level, "", "|");
   EXPECT_EQ(nSim::takeConsole(), " Fatal: | Fatal: | Warning: | Notice: | Notice: | Info: |");

   // A message that cannot be formatted is dropped, but the line still ends.
   _zorLogEvent("tag", "", 40, "", "lost %ls", L"\x20AC");
   EXPECT_EQ(nSim::takeConsole(), "[tag]  Info: \n");
}

TEST_F(Log, ConsoleShowsTheFirst254Characters)
{
   std::string const text(2000, 'x');
   EXPECT_EQ(ssprintf("%.300s", text.c_str()), 300);
   EXPECT_EQ(nSim::takeConsole(), text.substr(0, 254));

   _zorLogEvent(text.c_str(), text.c_str(), 40, "", "%s\n", text.c_str());
   EXPECT_EQ(nSim::takeConsole(), "[" + text.substr(0, 253));
}

TEST_F(Log, PrintsNothingAtInterruptLevelOrForASilencedTask)
{
   nSim::interruptAfter({}, [] { _zorLogEvent("tag", "", 10, "", "from a handler\n"); });
   nVx::taskTcb(0)->consoleSilenced = 1;
   ssprintf("from a silenced task\n");
   EXPECT_EQ(nSim::takeConsole(), "");
}

TEST_F(Log, DebugPrintHaltsOnlyInTheBandsWhoseFlagIsSet)
{
   auto const print = [](std::uintptr_t level) { return _ssDebugPrintf(level, "%d", i32(level)), ssprintf("+ "); };
   for (std::uintptr_t const level : {10, 20, 30, 40}) nVx::taskSpawn("printer", 1, 0, 0, print, level);
   nSim::sleepFor(std::chrono::hours{1000});

   EXPECT_EQ(nSim::takeConsole(), "102030+ 40+ ");
   EXPECT_EQ(nSim::taskNames().size(), 2u);
   machine.powerCycle();
}

TEST(Status, FirstErrorWinsAndOnlyOneMergeKeepsWarnings)
{
   struct {
      i32 current, next, merged, withoutWarnings;
   } const cases[] = {
      {0, kStatusMemoryFull, kStatusMemoryFull, kStatusMemoryFull},
      {kStatusInvalidParameter, kStatusMemoryFull, kStatusInvalidParameter, kStatusInvalidParameter},
      {0, kWarningUnknownAttribute, kWarningUnknownAttribute, 0},
      {kWarningUnknownAttribute, kStatusInvalidValue, kStatusInvalidValue, kStatusInvalidValue},
      {kWarningUnknownAttribute, kWarningAttributeAccess, kWarningUnknownAttribute, kWarningUnknownAttribute},
      {kStatusInvalidParameter, kWarningUnknownAttribute, kStatusInvalidParameter, kStatusInvalidParameter}};
   for (auto const& [current, next, merged, withoutWarnings] : cases) {
      EXPECT_EQ(mergeStatus(current, next), merged);
      EXPECT_EQ(zorStatusSetStatusWithErrorDetails(current, next), withoutWarnings);
   }
}

} // namespace
