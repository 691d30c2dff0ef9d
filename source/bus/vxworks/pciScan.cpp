#include "bus/vxworks/pciScan.h"

#include "bus/pciConfig.h"
#include "bus/vxworks/tConfigSpaceAccessorPCIVxWorks.h"
#include "inf/tDevInfDeviceTranslator.h"
#include "log/moduleLog.h"

#include <qvzor/core/tDevice.h>
#include <qvzor/deviceTree.h>

#include <optional>

namespace {

using namespace nPCI;

class tPCIScan {
public:
   tPCIScan(iDeviceTree& tree, tStatus& status) : _tree{tree}, _status{status} {}

   void scanSocket(u32 bus, u32 socket)
   {
      for (u32 function = 0; function < kFunctionsPerDevice && _status.succeeded(); ++function) {
         tAddress const address{bus, socket, function};
         std::optional<tHeader> const header = _probe(address);
         if (!header) return;

         // The tree has found the bridges itself.
         if (!header->isBridge()) _insert(address, header->vendor);
         if (function == 0 && (header->isBridge() || !header->isMultiFunction())) return;
      }
   }

private:
   struct tAddress {
      u32 bus, socket, function;
   };

   struct tHeader {
      u16 vendor;
      u8 type;

      bool isBridge() const { return type & (nHeaderType::kPCIBridge | nHeaderType::kCardBusBridge); }
      bool isMultiFunction() const { return type & nHeaderType::kMultiFunction; }
   };

   /// Leaves the accessor on that function.
   std::optional<tHeader> _probe(tAddress const& address)
   {
      _config._setAddress(address.bus, address.socket, address.function);

      i32 status = kStatusSuccess;
      u16 const vendor = _config._read16(nRegister::kVendorID, status);
      if (status < 0 || vendor == kNoVendor) return {};

      u8 const type = _config._read8(nRegister::kHeaderType, status);
      if (status < 0) return {};
      return tHeader{vendor, type};
   }

   void _insert(tAddress const& address, u16 vendor)
   {
      iDevice* device = _tree.newDeviceObject();
      if (!device) return _status.set(kStatusMemoryFull);

      _describe(*device, address, vendor);
      _matchDeviceToInf(*tDevice::from(device), nullptr);
      _addInterrupt(*device);
      tDevice::from(device)->_setDefaultEnumeratedAttributes(_status);
      if (_status.succeeded()) _place(*device, address);

      // This deletes only a device that did not get into the tree.
      _tree.deleteDeviceObject(device);
   }

   /// An INF file can move a function to a kind of bus that no bridge leads to, and odd bridges can make two lead to
   /// the same bus. That costs only the function.
   void _place(iDevice& device, tAddress const& address)
   {
      tStatus insertion;
      _tree.insertDeviceObject(&device, nullptr, insertion);

      bool const hasNoPlace = insertion.code() == kStatusNotPresent || insertion.code() == kStatusAmbiguous;
      if (!hasNoPlace) return _status.set(insertion.code());

      if (device.get(kDevBusType) == kBusTypePCI)
         ZOR_LOG_FAILURE("_locateAndInsertPCIDevices: no single bridge leads to the bus of device (%u,%u,%u). "
                         "status=%d\n",
                         address.bus, address.socket, address.function, insertion.code());
      else
         ZOR_LOG_FAILURE(
            "_locateAndInsertPCIDevices: no bridge fits the INF bus type of device (%u,%u,%u). status=%d\n",
            address.bus, address.socket, address.function, insertion.code());
   }

   void _describe(iDevice& device, tAddress const& address, u16 vendor)
   {
      device.set(kDevBusType, kBusTypePCI, _status);
      device.set(kDevBusNumber, address.bus, _status);
      device.set(kDevOwnBusMarker, kBusMarkerOS, _status);
      device.set(kDevBridgeType, kCodeUnknown, _status);
      device.set(kDevSocketNumber, address.socket, _status);
      device.set(kDevFunctionNumber, address.function, _status);
      device.set(kDevActualProductNumber, _read16(nRegister::kDeviceID), _status);
      device.set(kDevRevisionNumber, _read8(nRegister::kRevisionID), _status);
      device.set(kDevSubsystemProductNumber, _read16(nRegister::kSubsystemID), _status);
      device.set(kDevSubsystemVendorNumber, _read16(nRegister::kSubsystemVendorID), _status);
      device.set(kDevOrigin, kOriginPCIScan, _status);
      device.set(kDevActualVendorNumber, vendor, _status);

      u32 handle = device.get(kDevHandle);
      device.set(kDevOSHandle, sizeof handle, &handle, _status);
   }

   void _addInterrupt(iDevice& device)
   {
      u32 const line = _read8(nRegister::kInterruptLine);
      if (line == 0) return;

      tSSVector<tDevSignal> interrupts = device.get(kDevInterrupts, _status);
      if (!interrupts.push_back({kSignalAssigned, line})) _status.set(kStatusMemoryFull);
      device.set(kDevInterrupts, interrupts, _status);
   }

   u32 _read8(u32 offset) { return _config._read8(offset, *_status); }
   u32 _read16(u32 offset) { return _config._read16(offset, *_status); }

   iDeviceTree& _tree;
   tStatus& _status;
   tConfigSpaceAccessorPCIVxWorks _config{nullptr, 0, 0, 0};
};

} // namespace

void _locateAndInsertPCIDevices(iDeviceTree* tree, i32* callerStatus)
{
   tStatus status{callerStatus};
   tPCIScan scan{*tree, status};

   for (u32 bus = 0; bus < kBusCount && status.succeeded(); ++bus) {
      // The first socket of all is the host bridge's.
      for (u32 socket = bus == 0 ? 1 : 0; socket < kDevicesPerBus; ++socket) scan.scanSocket(bus, socket);
   }
}
