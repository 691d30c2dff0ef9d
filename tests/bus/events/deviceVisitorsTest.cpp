#include "bus/events/deviceVisitors.h"

#include <qvzor/thread.h>

#include "bus/tree/tTreeTest.h"

namespace {

using Visitors = tTreeTest;

TEST_F(Visitors, HoldAProcessReferenceForAKernelCallAndLeaveOneWithAUserProcess)
{
   tDevice* const device = tDevice::from(q);
   tDeviceObserverMemento stopped{kEventStopped, device};
   tDeviceStoppedVisitor visitor;
   visitor.setMemento(&stopped);

   tListener listener;
   listener.reaction = [&](iDevice*, i32*) {
      EXPECT_EQ(device->_getProcessReferenceCount(), 1u);
      return true;
   };
   tDevObserverSpecification specification = listener.on(kEventStopped);
   EXPECT_EQ(STATUS_OF(visitor._notifyUserOrKernel(&specification, status)), kStatusSuccess);
   EXPECT_EQ(listener.heard(), "34:Q");
   EXPECT_TRUE(device->_hasNoProcessReferences());

   specification.fromKernel = tDevObserverSpecification::kUser;
   specification.process = processGetID();
   EXPECT_EQ(STATUS_OF(visitor._notifyUserOrKernel(&specification, status)), kStatusSuccess);
   EXPECT_EQ(listener.heard(), "");
   EXPECT_EQ(device->_getProcessReferenceCount(), 1u);
}

} // namespace
