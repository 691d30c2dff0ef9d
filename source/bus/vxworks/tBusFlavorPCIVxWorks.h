#pragma once

#include "bus/flavor/tBusFlavorPCI.h"

class tBusFlavorPCIVxWorks final : public tBusFlavorPCI {
public:
   using tBusFlavorPCI::tBusFlavorPCI;

   iBusAccessor* createDeviceAccessor(iBus* bus, tBusWindowType type) override;
   tInterruptGroup* createInterruptGroup(u32 index) override;
};
