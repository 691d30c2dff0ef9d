#pragma once

#include "bus/object/tBus.h"

#include <qvzor/core/tBusManager.h>
#include <qvzor/sync.h>

/// Holds the two locks under which interrupts and DMA channels are reserved, taken in their order.
class [[nodiscard]] tBus::tReservationLock {
public:
   explicit tReservationLock(tBus& bus) : _manager{sBusManager->_getLock()}, _bus{*bus._busLock} {}

private:
   tScopedLock<tLock> _manager;
   tScopedLock<tLock> _bus;
};
