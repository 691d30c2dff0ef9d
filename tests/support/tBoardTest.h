#pragma once

#include "hardware/tPciBus.h"
#include "support/tModuleTest.h"

#include <qvzor/bus.h>
#include <qvzor/deviceTree.h>

/// For tests that plug boards into PCI bus 0 and then work with their bus objects. The module is attached on first use.
class tBoardTest : public tDetachedTest {
protected:
   static constexpr int kSocket = 3;

   void TearDown() override;

   template <typename tBoard = nSim::tPciFunction, typename... tArguments>
   static tBoard& plug(tArguments&&... arguments)
   {
      return nSim::pciBus().add<tBoard>({0, kSocket, 0}, std::forward<tArguments>(arguments)...);
   }

   void attach();

   /// Starts again on an empty machine, for the next row of a table.
   void startOver();

   iDevice* device(u32 socket = kSocket);

   /// The device's bus object, which is released at the end of the test or by `closeAll`.
   iBus* open(iDevice* owner, i32 expectedStatus = 0);
   iBus* open(i32 expectedStatus = 0) { return open(device(), expectedStatus); }
   void closeAll();

private:
   std::vector<iBus*> _open;
};
