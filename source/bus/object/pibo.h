// What device management calls of the bus objects.
#pragma once

#include <qvzor/bus.h>

/// The factory behind `busNewBusObject`.
iBus* _newBusObject(u32 deviceHandle, i32* status);

/// Tears down the bus object of a device that is about to be destroyed, if it has one, and leaves a shell where the
/// drivers' pointers lead. It may wait for calls in flight and, once it has let go of the bus manager's lock, for
/// second resolvers.
void _demoteBusObject(u32 deviceHandle);
