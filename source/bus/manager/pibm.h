// The bus service's entries for the init tables.
#pragma once

#include <qvzor/types.h>

class tBusManager;

enum tBusPhase : u32 {
   kBusPhasePackage = 0,      ///< the bus manager itself
   kBusPhaseFirstProcess = 1, ///< the shared process soup
   kBusPhaseEveryProcess = 2, ///< the calling process's soup
   kBusPhaseThread = 3,       ///< nothing to do
   kBusPhaseDevices = 4,      ///< the devices that the operating system reports
};

/// The argument is the `tBusPhase` itself, not its address.
i32 busLoad(void* phase);
i32 busUnload(void* phase);

/// The operating system's form of the bus manager, not yet started, or null.
tBusManager* _createBusManager();
