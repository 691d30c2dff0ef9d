#include "bus/manager/pibm.h"
#include "bus/vxworks/pciScan.h"
#include "inf/infLoading.h"

#include <qvzor/core/tBusFlavor.h>
#include <qvzor/core/tBusManager.h>

namespace {

constexpr u32 kIOPortCount = 0x10000;

constexpr struct {
   tDevEnumeratedAttributes busType;
   tBusFlavorFactory factory;
} kFlavors[] = {
   {kBusTypeRoot, _createBusFlavorPCI},
   {kBusTypePCI, _createBusFlavorPCI},
   {kBusTypeSimulated, _createBusFlavorSimulated},
};

class tBusManagerVxWorks final : public tBusManager {
public:
   i32 _stopOS() override
   {
      for (auto [busType, factory] : kFlavors) unregisterBusFlavor(busType, factory, nullptr);
      return kStatusSuccess;
   }

   i32 _startOS() override
   {
      tStatus status;
      tSSVector<tDevAddress> ports;
      if (!ports.push_back({.offset = 0, .byteCount = kIOPortCount})) status.set(kStatusMemoryFull);
      _getRootDevice()->set(kDevIOSpace, ports, status);

      for (auto [busType, factory] : kFlavors) registerBusFlavor(busType, factory, status);

      // Devices work without descriptions.
      _loadInfDirectory(nullptr);

      _locateAndInsertPCIDevices(getDeviceTree(), status);
      return status.code();
   }
};

} // namespace

tBusManager* _createBusManager() { return new tBusManagerVxWorks; }
