#include "support/tBoardTest.h"

#include <qvzor/busManager.h>

void tBoardTest::TearDown()
{
   closeAll();
   tDetachedTest::TearDown();
}

void tBoardTest::attach()
{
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
   iDeviceTree& tree = *iDeviceTree::getDeviceTree();
   for (iDevice* each : tree.findDeviceObjects(iDeviceTree::kFindDescendants, nullptr, nullptr, nullptr))
      if (each->get(kDevBusType) == kBusTypePCI && each->get(kDevSocketNumber) == socket) return each;

   ADD_FAILURE() << "no device in socket " << socket;
   return nullptr;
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
