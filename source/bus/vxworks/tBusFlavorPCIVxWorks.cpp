#include "bus/vxworks/tBusFlavorPCIVxWorks.h"

#include "bus/vxworks/tConfigSpaceAccessorPCIVxWorks.h"
#include "bus/vxworks/tIOSpaceAccessorVxWorks.h"
#include "bus/vxworks/tInterruptGroupVxWorks.h"
#include "bus/vxworks/tMemorySpaceAccessorVxWorks.h"

tBusFlavor* _createBusFlavorPCI(iBus* bus, iDevice* device) { return new tBusFlavorPCIVxWorks{bus, device}; }

iBusAccessor* tBusFlavorPCIVxWorks::createDeviceAccessor(iBus* bus, tBusWindowType type)
{
   switch (type) {
   case kBusWindowConfig:
      return new tConfigSpaceAccessorPCIVxWorks{bus, bus->get(kBusAttributeBusNumber, nullptr),
                                                bus->get(kBusAttributeSocketNumber, nullptr),
                                                bus->get(kBusAttributeFunctionNumber, nullptr)};
   case kBusWindowMemory: return new tMemorySpaceAccessorVxWorks{bus};
   case kBusWindowIO: return new tIOSpaceAccessorVxWorks{bus};
   default: return nullptr;
   }
}

tInterruptGroup* tBusFlavorPCIVxWorks::createInterruptGroup(u32 index)
{
   tStatus status;
   u32 const line = _bus->get(kBusAttributeInterruptNumber, index + 1, status);

   // Lack of memory must not leave the device listening on line 0.
   return status.code() == kStatusMemoryFull ? nullptr : tInterruptGroupVxWorks::create(line);
}
