/*
 * Surrounds each test with an attach and an audited detach, and repeats scenarios under different
 * schedules or allocation failures. The repeating methods audit every run while its trace is in
 * scope, so a leak is reported with the seed or fault that caused it.
 */
#include "support/tModuleTest.h"

void tModuleTest::SetUp()
{
   buildMachine();
   ASSERT_TRUE(machine.attach()) << nSim::takeConsole();
}

void tModuleTest::TearDown()
{
   detachAndAudit();
   if (HasFailure()) std::cout << "Console:\n" << nSim::takeConsole();
}

void tModuleTest::reload()
{
   detachAndAudit();
   ASSERT_TRUE(machine.attach()) << nSim::takeConsole();
}

void tModuleTest::reboot(nSim::tMachineSettings settings)
{
   detachAndAudit();
   machine.powerCycle(std::move(settings));
   // The qualified call bypasses overrides: a derived fixture's own `SetUp` steps are not repeated
   // after a reboot.
   tModuleTest::SetUp();
}

void tModuleTest::underSeeds(std::uint32_t count, std::function<void()> const& scenario)
{
   for (std::uint32_t seed = 0; seed <= count && !HasFailure(); ++seed) {
      SCOPED_TRACE("seed " + std::to_string(seed));
      reboot({.seed = seed});
      scenario();
      reload();
   }
}

void tModuleTest::underAllocationFailures(std::function<void(tAllocationFault&)> const& scenario)
{
   for (auto source : tAllocationFault::kSources) {
      for (auto repeat : {nSim::tRepeat::kOnce, nSim::tRepeat::kFromThenOn}) {
         for (std::uint64_t nth = 1; !HasFailure(); ++nth) {
            tAllocationFault fault{source, nth, repeat};
            SCOPED_TRACE(fault.describe());
            reboot();
            scenario(fault);
            detachAndAudit();
            if (!fault.struck()) break;
         }
      }
   }
   // The last run ended detached, so this leaves the module attached for whatever the test does
   // next.
   reboot();
}

void tModuleTest::detachAndAudit()
{
   machine.detach();
   nSim::stopFailing();
   EXPECT_EQ(machine.audit(), "");
}
