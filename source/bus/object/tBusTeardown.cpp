#include "bus/object/tBusTeardown.h"

#include "bus/interrupt/tDeviceInterrupt.h"

#include <qvzor/core/tBusManager.h>
#include <qvzor/core/tBusShell.h>
#include <qvzor/sync.h>

namespace {

/// Read and written only by the holder of the bus manager's lock, which a teardown holds for as long as it is this.
constinit tBusTeardown* sOutermost = nullptr;

} // namespace

tBusTeardown::tBusTeardown() : _held{sBusManager->_getLock(), kUntilHeld}
{
   if (!sOutermost) sOutermost = this;
}

tBusTeardown::~tBusTeardown()
{
   bool const isOutermost = sOutermost == this;
   if (isOutermost) sOutermost = nullptr;
   _held.release();
   if (!isOutermost) return;

   while (tDeviceInterrupt* const line = _retired) {
      _retired = line->_nextRetired;
      delete line;
   }
   delete _kept;
}

void tBusTeardown::retire(tDeviceInterrupt* line)
{
   tScopedLock held{sBusManager->_getLock(), kUntilHeld};
   line->_leaveGroup();
   if (!sOutermost) return delete line;

   *sOutermost->_retiredEnd = line;
   sOutermost->_retiredEnd = &line->_nextRetired;
}

void tBusTeardown::destroy(tBusShell* bus)
{
   tBusTeardown& outermost = *sOutermost;
   if (outermost._kept) return delete bus;

   // Taken first: a wrapper destroys the object that it wraps on the way.
   outermost._kept = bus;
   u32 const handle = bus->_getDeviceHandle();
   bus->~tBusShell();
   ::new (bus) tBusShell{tBusDemotionState{.deviceHandle = handle}};
}
