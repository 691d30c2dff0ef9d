// The order in which a group asks its members, on a group that several device interrupts share.
#include "bus/interrupt/tDeviceInterrupt.h"
#include "bus/interrupt/tInterruptGroupSimulated.h"
#include "bus/interrupt/tResolver.h"
#include "bus/tAtomicCall.h"
#include "bus/vxworks/tInterruptGroupVxWorks.h"
#include "support/statusOf.h"
#include "support/tModuleTest.h"
#include "support/tSimulatedDevice.h"

#include <qvzor/core/tBusShell.h>

#include <deque>
#include <memory>

namespace {

constexpr u32 kGroupID = 7;

/// Filed under an id, so that each member can take a reference of its own.
struct tSharedGroup : tInterruptGroup {
   // Goes up with each installation and down with each removal, so a balance of 0 in TearDown()
   // shows that the last member took the handler away.
   i32 _installHardwareHandler() override { return ++handlers, kStatusSuccess; }
   i32 _removeHardwareHandler() override { return --handlers, kStatusSuccess; }

   // Only counts and runs the operation at once, without a real lock, so that a test can tell
   // which service levels ask for one.
   i32 _runAtomicOperation(iBusAtomicOperation& operation) override
   {
      ++lockings;
      return operation.operateAtomically();
   }

   int handlers = 0;
   int lockings = 0;
};

class Passes : public tModuleTest {
protected:
   void SetUp() override
   {
      tModuleTest::SetUp();
      group = new (kGroupID) tSharedGroup;
   }

   void TearDown() override
   {
      // The members go first: each holds the group, and the handler must be removed before the
      // count is checked and the group destroyed.
      members.clear();
      EXPECT_EQ(group->handlers, 0);
      tInterruptGroup::destroy(group);
      tModuleTest::TearDown();
   }

   // The default argument is evaluated anew for each call, which is how each member comes by its
   // own reference.
   tDeviceInterrupt& addMember(tInterruptGroup* line = tInterruptGroup::find(kGroupID))
   {
      return *members.emplace_back(new tDeviceInterrupt{&bus, line});
   }

   /// A resolver that logs its name and gives the answers in turn, then 0.
   tResolver* resolver(char name, std::deque<u32> answers = {})
   {
      // A deque does not move its elements when it grows at the end, so the pointers given to
      // earlier entries stay valid. The lambda is mutable because it uses up its answers from pass
      // to pass.
      return &resolvers.emplace_back([this, name, answers]() mutable {
         log += name;
         u32 const answer = answers.empty() ? 0 : answers.front();
         if (!answers.empty()) answers.pop_front();
         return answer;
      });
   }

   /// What happened in one pass, then its result.
   std::string pass(u32 level, tInterruptGroup* line = nullptr)
   {
      log.clear();
      i32 const result =
         (line ? line : group)->_serviceHardwareInterrupt(tInterruptGroup::tInterruptGroupServiceLevel(level));
      return log + " " + std::to_string(result);
   }

   struct tFlushedBus : tBusShell {
      explicit tFlushedBus(std::string& events) : tBusShell{0}, log{events} {}
      // Puts a mark in the log, so that the expected strings show after which answer the bus was
      // flushed.
      void flush(i32*) override { log += '!'; }
      std::string& log;
   };

   std::string log;
   tFlushedBus bus{log};
   tSharedGroup* group;
   std::deque<tResolver> resolvers;
   std::vector<std::unique_ptr<tDeviceInterrupt>> members;
};

TEST_F(Passes, AskEveryMemberAndLetEachBeFirstInTurn)
{
   EXPECT_EQ(pass(2), " 0");

   addMember()._reserve(0, 0, resolver('X', {1}), nullptr, false, nullptr);
   void* y = addMember()._reserve(0, 0, resolver('Y'), nullptr, false, nullptr);
   addMember()._reserve(0, 0, resolver('Z', {0, 2}), nullptr, false, nullptr);
   EXPECT_EQ(group->handlers, 1);

   // X claims, which flushes the bus, yet Y and Z are still asked.
   EXPECT_EQ(pass(1), "X!YZ 1");
   // Z now gives its second answer, 2. It causes no flush, and among several members it makes the
   // result 1; a lone member's 2 comes through as 2 in the next test.
   EXPECT_EQ(pass(2), "YZX 1");
   EXPECT_EQ(pass(5), "ZXY 0");
   EXPECT_EQ(pass(2), "XYZ 0");
   // Level 6 is out of range: nobody is asked and the turn does not move on.
   EXPECT_EQ(pass(6), " " + std::to_string(kStatusNotPossible));

   // The handle belongs to another member. The refusal must leave y as it is, since the next line
   // still needs it.
   EXPECT_EQ(STATUS_OF(members[0]->_relinquish(y, status)), kWarningInvalidObject);
   EXPECT_EQ(STATUS_OF(members[1]->_relinquish(y, status)), 0);
   EXPECT_EQ(STATUS_OF(members[1]->_relinquish(y, status)), kWarningInvalidObject);
   // Y would have been first this time; with Y gone the pass begins at X again.
   EXPECT_EQ(pass(2), "XZ 0");
}

TEST_F(Passes, StopAtTheFirstAnswerAndHandOnOnlyAClaim)
{
   tDeviceInterrupt& member = addMember();
   member._reserve(3, 0, resolver('a'), resolver('A'), false, nullptr);
   member._reserve(2, 0, resolver('b', {1, 2}), resolver('B'), false, nullptr);
   member._reserve(1, 0, resolver('c'), resolver('C'), false, nullptr);

   // The entries are asked by descending key. b claims, so the bus is flushed, B runs, and c is
   // not reached.
   EXPECT_EQ(pass(2), "ab!B 1");
   // The answer 2 ends the search as well, but brings neither a flush nor a call of B.
   EXPECT_EQ(pass(2), "ab 2");
   EXPECT_EQ(pass(2), "abc 0");
}

TEST_F(Passes, IterateUntilNobodyClaimsAndLockOnlyAtTheLockedLevels)
{
   addMember()._reserve(0, 0, resolver('X', {1, 0, 0, 0, 1}), nullptr, false, nullptr);
   addMember()._reserve(0, 0, resolver('Y', {0, 1}), nullptr, false, nullptr);
   // Reserving may lock too, so the count starts after it.
   group->lockings = 0;

   // Three rounds in a fixed order: X claims in the first, Y in the second, and the third finds
   // nobody. Only the next pass begins with Y.
   EXPECT_EQ(pass(4), "X!YXY!XY 1");
   EXPECT_EQ(pass(4), "YX 0");
   EXPECT_EQ(group->lockings, 0);

   EXPECT_EQ(pass(3), "X!YXY 1");
   EXPECT_EQ(pass(0), "YX 0");
   // One for each pass at levels 3 and 0, although the first of them took two rounds.
   EXPECT_EQ(group->lockings, 2);
}

TEST_F(Passes, ASecondResolverInsideThePassMayRelinquishItsEntry)
{
   tInterruptGroup* const line = tInterruptGroupSimulated::create();
   tDeviceInterrupt& member = addMember(line);
   void* handle = nullptr;
   // Takes handle by reference, because the reservation that fills it comes only afterwards.
   tResolver second{[&] { return STATUS_OF(member._relinquish(handle, status)); }};
   handle = member._reserve(0, 0, resolver('a', {1, 1}), &second, false, nullptr);

   // a would claim once more, but the next round no longer finds its entry.
   EXPECT_EQ(pass(3, line), "a! 1");
   EXPECT_EQ(handle, nullptr);
}

TEST_F(Passes, OutliveASecondResolverThatReleasesTheLastReferenceToTheirLine)
{
   struct tDriver {
      iBus* bus;
      void* handle = nullptr;
   };
   for (u32 level = 0; level <= 5; ++level) {
      SCOPED_TRACE(level);
      tDriver driver{tSimulatedDevice{.interrupts = {1}}.insert()->newBusObject(nullptr)};
      driver.handle = iBus_reserveInterruptResources(
         driver.bus, 0, 1, [](void*) { return kBusInterruptClaimed; }, &driver,
         [](void* context) {
            busDeleteBusObject(static_cast<tDriver*>(context)->bus);
            return kBusInterruptClaimed;
         },
         &driver, nullptr);
      ASSERT_NE(driver.handle, nullptr);

      // The pass is the last to hold the line's group, once the resolver has let go of the bus object.
      EXPECT_EQ(pass(level, static_cast<tInterruptGroup::tISRData*>(driver.handle)->group), " 1");
      // The deletion clears the pointer it is given, which shows that the second resolver ran
      // inside the pass.
      EXPECT_EQ(driver.bus, nullptr);
   }
}

TEST_F(Passes, LeaveTheHolderOfAnAtomicOperationAroundThemItsLock)
{
   tInterruptGroup* const line = tInterruptGroupVxWorks::create(11);
   addMember(line)._reserve(0, 0, resolver('a'), nullptr, false, nullptr);

   tAtomicCall inner{[] { return kStatusInvalidValue; }};
   tAtomicCall outer{[&] {
      // Level 0 locks on its own. Inside the outer operation neither the pass nor the inner
      // operation may lock again, so the count below rises by one only.
      pass(0, line);
      return line->runAtomicOperation(inner);
   }};
   auto const lockings = nSim::callCount(nSim::kTaskLock);
   EXPECT_EQ(line->runAtomicOperation(outer), kStatusInvalidValue);
   EXPECT_EQ(nSim::callCount(nSim::kTaskLock), lockings + 1);
}

} // namespace
