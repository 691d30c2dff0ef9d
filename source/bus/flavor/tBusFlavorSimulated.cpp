#include "bus/flavor/tBusFlavorSimulated.h"

#include "bus/accessor/tBusAccessorSimulated.h"
#include "bus/flavor/tBusWindowDescriptor.h"
#include "bus/interrupt/tInterruptGroupSimulated.h"

#include <qvzor/core/tDevice.h>
#include <qvzor/core/tZANTFamilyChannel.h>

tBusFlavor* _createBusFlavorSimulated(iBus* bus, iDevice* device) { return new tBusFlavorSimulated{bus, device}; }

void tBusFlavorSimulated::getDefaultSpace(tBusWindowType& type, u32& occurrence)
{
   tDevEnumeratedAttributes const busType = _device->get(kDevBusType);
   if (busType == kBusTypePCI) return _getDefaultSpacePCI(type, occurrence);
   if (busType != kBusTypeSimulated) return tBusFlavor::getDefaultSpace(type, occurrence);

   type = kBusWindowConfig;
   occurrence = 1;
}

iBusAccessor* tBusFlavorSimulated::createDeviceAccessor(iBus* bus, tBusWindowType type)
{
   bool const isSpace = type == kBusWindowConfig || type == kBusWindowMemory || type == kBusWindowIO;
   return isSpace ? new tBusAccessorSimulated{bus} : nullptr;
}

tInterruptGroup* tBusFlavorSimulated::createInterruptGroup(u32) { return tInterruptGroupSimulated::create(); }

iDMAChannel* tBusFlavorSimulated::createDMAChannel(u32 request, u32 channel)
{
   tStatus status;
   iDMAChannel* const made = new (_getBusManagerHeap(), kPIMMNonPaged)
      tZANTFamilyChannel{_bus, channel, request, /*elcFlags*/ 0, /*darFlag*/ 0, status};
   if (status.succeeded()) return made;

   destroyDMAChannel(made);
   return nullptr;
}

iDMAChannel* tBusFlavorSimulated::createDMAChannel(iDMAChannel* first, iDMAChannel*) { return first; }

u32 tBusFlavorSimulated::_getWindowCount(tBusWindowType type)
{
   u32 const configWindows = type == kBusWindowAll || type == kBusWindowConfig ? 1 : 0;
   return tBusFlavor::_getWindowCount(type) + configWindows;
}

i32 tBusFlavorSimulated::_populateWindowDescriptor(iDeviceAccessor* config, iDeviceAccessor* io,
                                                   iDeviceAccessor* memory)
{
   i32 const result = tBusFlavor::_populateWindowDescriptor(config, io, memory);
   _windows->addFlagToAll(nWindowFlag::kRAMBacked);
   return result;
}
