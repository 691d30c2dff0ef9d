#include "os/tBackgroundTask.h"
#include "support/statusOf.h"
#include "support/tModuleTest.h"

#include <qvzor/guid.h>

#include <list>
#include <set>

using namespace std::chrono_literals;

namespace {

constexpr auto kStart = 1'000'000'000'500ms;

class Guid : public tModuleTest {
protected:
   void buildMachine() override
   {
      nSim::holdClock(true);
      nSim::setTimeOfDay(kStart);
   }
};

std::string textOf(tSSGUID guid)
{
   char text[37];
   EXPECT_EQ(tSSGUID_toString(guid, text, nullptr), 36);
   return text;
}

tSSGUID parse(char const* text)
{
   tSSGUID guid;
   EXPECT_EQ(STATUS_OF(tSSGUID_fromString(text, &guid, status)), 0);
   return guid;
}

u32 sequenceOf(tSSGUID guid) { return (guid.clockSequenceHigh & 0x3Fu) << 8 | guid.clockSequenceLow; }

TEST_F(Guid, TwoInOneTickFollowEachOther)
{
   // Put together with Python's uuid module.
   EXPECT_EQ(textOf(tSSGUID_generateGUID(nullptr)), "838e8b40-a4c4-11d5-91f4-f7ce32ae3b8b");
   EXPECT_EQ(textOf(tSSGUID_generateGUID(nullptr)), "838e8b41-a4c4-11d5-91f4-cc4bcd1a1857");
}

TEST_F(Guid, AClockSetBackAdvancesTheSequence)
{
   tSSGUID const first = tSSGUID::generateGUID();
   nSim::setTimeOfDay(kStart + 1s);
   EXPECT_EQ(sequenceOf(tSSGUID::generateGUID()), sequenceOf(first));

   nSim::setTimeOfDay(kStart);
   tSSGUID const again = tSSGUID::generateGUID();
   EXPECT_EQ(again.timeLow, first.timeLow);
   EXPECT_EQ(sequenceOf(again), sequenceOf(first) + 1);
}

TEST_F(Guid, WaitsForTheClockToPassTheStampsAlreadyUsed)
{
   tSSGUID last;
   for (int i = 0; i < 10'001; ++i) last = tSSGUID::generateGUID();
   nSim::setTimeOfDay(kStart + 1ms);

   nSim::failCall(nSim::kSleep);
   EXPECT_EQ(STATUS_OF(EXPECT_EQ(tSSGUID::generateGUID(status), tSSGUID{})), kStatusSleepFailed);
   nSim::tBackgroundTask other{[&] { EXPECT_GT(tSSGUID::generateGUID().timeLow, last.timeLow); }};
}

TEST_F(Guid, TasksNeverShareATimeStamp)
{
   underSeeds(10, [] {
      std::set<u32> stamps;
      std::list<nSim::tBackgroundTask> tasks;
      for (int i = 0; i < 4; ++i) {
         tasks.emplace_back([&] {
            for (int n = 0; n < 25; ++n) stamps.insert(tSSGUID::generateGUID().timeLow);
         });
      }
      tasks.clear();
      EXPECT_EQ(stamps.size(), 100u);
   });
}

TEST_F(Guid, NeedsTheModuleToBeUp)
{
   machine.detach();
   EXPECT_EQ(STATUS_OF(EXPECT_EQ(tSSGUID::generateGUID(status), tSSGUID{})), kStatusInvalidObject);
}

TEST(GuidText, ParsesAndPrintsWhateverTheStatus)
{
   i32 failed = -1;
   tSSGUID guid;
   guid._fromString("00112233-4455-6677-8899-AABBCCDDEEFF", &failed);
   EXPECT_EQ(guid, (tSSGUID{0x00112233, 0x4455, 0x6677, 0x88, 0x99, {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}}));

   char text[37];
   tSSGUID_toString(guid, text, &failed);
   EXPECT_STREQ(text, "00112233-4455-6677-8899-aabbccddeeff");
   EXPECT_EQ(STATUS_OF(EXPECT_EQ(tSSGUID_toString(guid, nullptr, status), 0)), kStatusInvalidObject);
}

TEST(GuidText, RefusesAnythingButTheExactForm)
{
   tSSGUID const original{.timeLow = 1};
   for (char const* text : {static_cast<char const*>(nullptr), "", "00112233-4455-6677-8899-aabbccddeef",
                            "00112233-4455-6677-8899-aabbccddeeff0", "00112233-4455-6677-88990aabbccddeeff",
                            "00112233-4455-6677-8899-aabbccddeefg", "0x112233-4455-6677-8899-aabbccddeeff",
                            "{00112233-4455-6677-8899-aabbccddeeff}"}) {
      tSSGUID guid = original;
      EXPECT_EQ(STATUS_OF(guid._fromString(text, status)), kStatusInvalidParameter);
      EXPECT_EQ(guid, original);
      tSSGUID_fromString(text, &guid, nullptr);
      EXPECT_EQ(guid, tSSGUID{});
   }
}

TEST(GuidText, OrdersAsItsTextDoes)
{
   char const* const ascending[] = {"00000000-0000-0000-0000-0000000000ff", "00000000-0000-0000-0000-800000000000",
                                    "00000000-0000-0000-0100-000000000000", "00000000-0000-00ff-0000-000000000000",
                                    "00000000-0000-8000-0000-000000000000", "00000000-0001-0000-0000-000000000000",
                                    "000000ff-0000-0000-0000-000000000000", "80000000-0000-0000-0000-000000000000"};
   for (auto const& first : ascending) {
      for (auto const& second : ascending) {
         tSSGUID const a = parse(first), b = parse(second);
         EXPECT_EQ(tSSGUID_equals(a, b), &first == &second);
         EXPECT_EQ(tSSGUID_notEquals(a, b), &first != &second);
         EXPECT_EQ(tSSGUID_lessThan(a, b), &first < &second);
         EXPECT_EQ(tSSGUID_greaterThan(a, b), &first > &second);
         EXPECT_EQ(tSSGUID_lessThanEquals(a, b), &first <= &second);
         EXPECT_EQ(tSSGUID_greaterThanEquals(a, b), &first >= &second);
      }
   }
}

} // namespace
