/*
 * Finds devices and opens bus objects for board tests, remembering each one opened so that
 * `closeAll` can release them while the module is still attached. Both `TearDown` and `startOver`
 * depend on that order.
 */
#include "support/tBoardTest.h"

#include "support/dmaBoards.h"

#include <qvzor/busManager.h>

void tBoardTest::TearDown()
{
   closeAll();
   tDetachedTest::TearDown();
}

void tBoardTest::attach()
{
   // A bus manager exists once the module is attached, so repeated calls do nothing.
   if (iBusManager::getBusManager()) return;

   ASSERT_TRUE(machine.attach());
}

void tBoardTest::startOver()
{
   closeAll();
   detachAndAudit();
   machine.powerCycle();
}

iDevice* tBoardTest::device(u32 socket)
{
   attach();
   iDevice* const found = deviceAt({0, int(socket), 0});
   EXPECT_NE(found, nullptr) << "no device in socket " << socket;
   return found;
}

iBus* tBoardTest::open(iDevice* owner, i32 expectedStatus)
{
   i32 status = 0;
   iBus* const bus = owner->newBusObject(&status);
   EXPECT_EQ(status, expectedStatus) << "opening a bus object";
   if (bus) _open.push_back(bus);
   return bus;
}

void tBoardTest::closeAll()
{
   for (iBus*& bus : _open) busDeleteBusObject(bus);
   _open.clear();
}
