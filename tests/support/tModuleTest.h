#pragma once

#include "support/tAllocationFault.h"
#include "support/tMachine.h"

#include <gtest/gtest.h>

/// Runs a test on a fresh machine with the module attached. The test fails if, once the module is detached, anything
/// is left on the machine or the machine has seen a problem.
class tModuleTest : public testing::Test {
protected:
   /// Adds hardware and files before the module is attached.
   virtual void buildMachine() {}

   void SetUp() override;
   void TearDown() override;

   /// Detaches the module, checks that it left nothing, and attaches it again on the same hardware and files.
   void reload();

   /// Detaches and checks likewise, then builds a new machine with these settings and attaches to that.
   void reboot(nSim::tMachineSettings settings = {});

   /// Runs `scenario` on a rebooted machine for the strict schedule and for `count` shuffled ones. Stops at the first
   /// seed that fails, and names it.
   void underSeeds(std::uint32_t count, std::function<void()> const& scenario);

   /// Runs `scenario` on a rebooted machine again and again, so that each allocation within its `fault.during` fails
   /// once alone and once with all that follow. Stops at the first run that fails or leaks, and names it.
   void underAllocationFailures(std::function<void(tAllocationFault& fault)> const& scenario);

   void detachAndAudit();

   tMachine machine;
};

/// The same, for a test that builds its machine and calls `machine.attach()` itself.
class tDetachedTest : public tModuleTest {
protected:
   void SetUp() override {}
};
