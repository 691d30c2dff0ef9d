// The PCI-to-PCI bridges are inserted while the tree is constructed, so that every function finds its parent later.
#include <qvzor/core/tDevice.h>
#include <qvzor/core/tDeviceTree.h>

#include "bus/flavor/pciCapabilityScan.h"
#include "bus/pciConfig.h"
#include "bus/tree/tPCIConfigSpaceSingleton.h"
#include "bus/vxworks/tConfigSpaceAccessorPCIVxWorks.h"
#include "log/moduleLog.h"

using namespace nPCI;

namespace {

bool _isPCIBridgeConsistent(u32 bus, u32 primary, u32 secondary) { return primary == bus && primary != secondary; }

/// After a failure it goes on reading and logs each function that it finds; the next bridge ends it.
class tBridgeScan {
public:
   tBridgeScan(tDeviceTree& tree, i32& status) : _tree{tree}, _status{status} {}

   /// Upward from bus 0, so that a bridge is met before those behind it.
   void run()
   {
      for (_bus = 0; _bus < kBusCount; ++_bus)
         for (_socket = 0; _socket < kDevicesPerBus; ++_socket)
            if (!_scanSocket()) return;
   }

private:
   /// False ends the scan.
   bool _scanSocket()
   {
      for (_function = 0; _function < kFunctionsPerDevice; ++_function) {
         bool const present = _probe();
         u8 const headerType = present ? _readHeaderType() : 0;
         if ((headerType & nHeaderType::kPCIBridge) && !_insertBridge()) return false;
         if (_function == 0 && !(headerType & nHeaderType::kMultiFunction)) break;
      }
      return true;
   }

   /// A function whose vendor cannot be read counts as absent.
   bool _probe()
   {
      i32 outcome = kStatusSuccess;
      _config._setAddress(_bus, _socket, _function);
      _vendor = _config._read16(nRegister::kVendorID, outcome);
      return outcome >= 0 && _vendor != kNoVendor;
   }

   u8 _readHeaderType()
   {
      u8 const headerType = _config._read8(nRegister::kHeaderType, _status);
      if (_status < 0)
         ZOR_LOG_FAILURE(
            "_locateAndInsertPCIBridges: failed to read the header type for device (%d,%d,%d). status=%d\n", _bus,
            _socket, _function, _status);
      return headerType;
   }

   bool _insertBridge()
   {
      tDevice* const bridge = _tree._newDevice();
      if (!bridge) {
         _status = mergeStatus(_status, kStatusMemoryFull);
         ZOR_LOG_FAILURE("_locateAndInsertPCIBridges: Memory full. status=%d\n", _status);
         return false;
      }

      _describe(*bridge);
      _readCapabilities(*bridge);
      _place(*bridge);
      _tree._deleteUnlessInTree(*bridge);
      return _status >= 0;
   }

   /// Odd bridges can make two lead to the bus of this one. That costs only this one, and what is behind it.
   void _place(tDevice& bridge)
   {
      i32 insertion = _status;
      _tree.insertDeviceObject(&bridge, nullptr, &insertion);
      if (insertion != kStatusAmbiguous) {
         _status = insertion;
         return;
      }
      ZOR_LOG_FAILURE("_locateAndInsertPCIBridges: no single bridge leads to the bus of bridge (%d,%d,%d). status=%d\n",
                      _bus, _socket, _function, insertion);
   }

   /// A list that cannot be read whole costs the bridge only what the rest of it would have told.
   void _readCapabilities(tDevice& bridge)
   {
      i32 listStatus = kStatusSuccess;
      _scanPCICapabilityList(_initPCICapabilityScan(bridge, _config, &listStatus), &listStatus);
      if (listStatus < 0)
         ZOR_LOG_FAILURE(
            "_locateAndInsertPCIBridges: failed to read the capability list of bridge (%d,%d,%d). status=%d\n", _bus,
            _socket, _function, listStatus);
   }

   void _describe(tDevice& bridge)
   {
      u32 const primary = _config._read8(nRegister::kPrimaryBus, _status);
      if (_status < 0)
         ZOR_LOG_FAILURE(
            "_locateAndInsertPCIBridges: failed to read the primary bus number for bridge (%d,%d,%d). status=%d\n",
            _bus, _socket, _function, _status);
      u32 const secondary = _config._read8(nRegister::kSecondaryBus, _status);
      u32 const product = _config._read16(nRegister::kDeviceID, _status);

      bridge._setAttribute32BitInternal(kDevBusNumber, primary, &_status);
      bridge._setInternal(kDevOwnBusMarker, kBusMarkerOS, &_status);
      bridge._setAttribute32BitInternal(kDevSocketNumber, _socket, &_status);
      bridge._setAttribute32BitInternal(kDevFunctionNumber, _function, &_status);
      bridge._setInternal(kDevBridgeType, kBusTypePCI, &_status);
      bridge._setAttribute32BitInternal(kDevBridgeNumber, secondary, &_status);
      bridge._setInternal(kDevBridgedBusMarker, kBusMarkerOS, &_status);

      // The vendor goes in before the bus type, so that the maker's own bridges keep their vendor number too.
      bridge._setAttribute32BitInternal(kDevActualVendorNumber, _vendor, &_status);
      bridge._setInternal(kDevBusType, kBusTypePCI, &_status);
      bridge._setAttribute32BitInternal(kDevProductNumber, product, &_status);

      if (!_isPCIBridgeConsistent(_bus, primary, secondary))
         ZOR_LOG_FAILURE("_locateAndInsertPCIBridges: Found bad PCI-PCI bridge. Bus/Dev/Func number: %u,%u,%u\n", _bus,
                         _socket, _function);
   }

   tDeviceTree& _tree;
   i32& _status;
   tConfigSpaceAccessorPCIVxWorks _config{nullptr, 0, 0, 0};
   u32 _bus = 0;
   u32 _socket = 0;
   u32 _function = 0;
   u16 _vendor = kNoVendor;
};

} // namespace

void tDeviceTree::_locateAndInsertPCIBridges(i32* callerStatus)
{
   tStatus status{callerStatus};
   if (!tPCIConfigSpaceSingleton::_theSingletonObject) status.set(kStatusNotAvailable);
   if (status.failed())
      return ZOR_LOG_FAILURE("tDeviceTree: Failed to get tPCIConfigSpaceSingleton. status=%d\n", status.code());

   tBridgeScan{*this, *status}.run();
}
