#pragma once

#include <qvzor/core/tBusFlavor.h>

/// The flavour of devices without hardware: every window is RAM, and no interrupt comes by itself.
class tBusFlavorSimulated : public tBusFlavor {
public:
   using tBusFlavor::tBusFlavor;

   void getDefaultSpace(tBusWindowType& type, u32& occurrence) override;
   iBusAccessor* createDeviceAccessor(iBus* bus, tBusWindowType type) override;
   tInterruptGroup* createInterruptGroup(u32 index) override;
   iDMAChannel* createDMAChannel(u32 request, u32 channel) override;
   iDMAChannel* createDMAChannel(iDMAChannel* first, iDMAChannel* second) override;
   u32 _getWindowCount(tBusWindowType type) override;
   i32 _populateWindowDescriptor(iDeviceAccessor* config, iDeviceAccessor* io, iDeviceAccessor* memory) override;
};
