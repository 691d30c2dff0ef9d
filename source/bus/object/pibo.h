// What device management calls of the bus objects.
#pragma once

#include <qvzor/bus.h>

/// The factory behind `busNewBusObject`.
iBus* _newBusObject(u32 deviceHandle, i32* status);

/// Whether the calling thread runs an observer of a DMA channel of the device's bus object, whose demotion would wait
/// for it.
bool _isObservedByCaller(u32 deviceHandle);

/// Tears down the bus object of a device that is about to be destroyed, if it has one, and leaves a shell where the
/// drivers' pointers lead. It may wait for calls in flight and, once it has let go of the bus manager's lock, for
/// second resolvers.
void _demoteBusObject(u32 deviceHandle);
