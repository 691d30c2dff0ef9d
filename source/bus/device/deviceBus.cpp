// A device's bus object, and the PCI windows that must be known before it can be made.
#include "bus/device/deviceServices.h"
#include "bus/device/tDevAttributeTables.h"
#include "bus/object/pibo.h"
#include "bus/pciConfig.h"
#include "bus/tree/tPCIConfigSpaceSingleton.h"
#include "bus/vxworks/tConfigSpaceAccessorPCIVxWorks.h"

#include <qvzor/core/tLock.h>
#include <qvzor/sync.h>

#include <span>

namespace {

using namespace nPCI;

constexpr u32 kAllOnes = 0xFFFFFFFF;
constexpr u32 kPlainAccess = 0;

tConfigSpaceAccessorPCIVxWorks configSpaceOf(tDevice& device)
{
   return {nullptr, device.get(kDevBusNumber), device.get(kDevSocketNumber), device.get(kDevFunctionNumber)};
}

/// A bridge that the firmware left unconfigured leads to bus 0, and is known only by its header.
bool isBridge(tDevice& device, tStatus& status)
{
   if (device.get(kDevBridgeNumber) != 0) return true;
   if (device.get(kDevBridgeType) != kBusTypePCI) return false;

   // An absent function reads all ones, and has no windows either.
   return configSpaceOf(device)._read8(nRegister::kHeaderType, *status) & nHeaderType::kPCIBridge;
}

/// Finds the windows of one function by the rule of PCI: of all ones written to a base-address register, only the
/// bits above the window's size stick.
class tWindowProbe {
public:
   explicit tWindowProbe(tDevice& device) : _config{configSpaceOf(device)} {}

   void run(tStatus& status)
   {
      for (u32 index = 0; index < nBaseAddress::kCount && _accessStatus >= 0; ++index) {
         u32 const value = _read(index);
         if (value == 0 || value == kAllOnes) continue; // The register decodes nothing, or no function answers.

         if (nBaseAddress::isIO(value))
            _addIO(index, value);
         else if (nBaseAddress::is64Bit(value))
            _addMemory64(index++, value);
         else if (nBaseAddress::kMemoryType.of(value) == nBaseAddress::kMemoryType32Bit)
            _addMemory32(index, value);
         else
            status.set(kStatusHardwareFault);
      }
      status.set(_accessStatus);
      if (io.failed() || memory.failed()) status.set(kStatusMemoryFull);
   }

   tSSVector<tDevAddress> io;
   tSSVector<tDevAddress> memory;

private:
   u32 _read(u32 index) { return _config.read32(nRegister::baseAddress(index), kPlainAccess, _accessStatus); }
   void _write(u32 index, u32 value)
   {
      _config.write32(nRegister::baseAddress(index), value, kPlainAccess, _accessStatus);
   }
   void _writeCommand(u16 value) { _config.write16(nRegister::kCommand, value, kPlainAccess, _accessStatus); }

   /// The bits that stick in the one or two registers from `index` on, which hold `values` before and after.
   std::uint64_t _size(u32 index, std::span<u32 const> values, u16 decoding)
   {
      // What could not be read could not be put back, and a window must not decode while its address is all ones.
      u16 const command = _config.read16(nRegister::kCommand, kPlainAccess, _accessStatus);
      if (_accessStatus >= 0) _writeCommand(command & ~decoding);
      if (_accessStatus < 0) return 0;

      std::uint64_t stuck = 0;
      for (u32 i = 0; i < values.size(); ++i) _write(index + i, kAllOnes);
      for (u32 i = 0; i < values.size(); ++i) stuck |= std::uint64_t{_read(index + i)} << 32 * i;
      for (u32 i = 0; i < values.size(); ++i) _write(index + i, values[i]);
      _writeCommand(command);
      return stuck;
   }

   void _addIO(u32 index, u32 value)
   {
      u32 const stuck = u32(_size(index, {&value, 1}, nCommand::kIOSpace));
      io.push_back(
         {.offset = nBaseAddress::addressOf(value), .byteCount = u16(-(stuck & nBaseAddress::kIOAddressMask))});
   }

   void _addMemory32(u32 index, u32 value)
   {
      u32 const stuck = u32(_size(index, {&value, 1}, nCommand::kMemorySpace));
      memory.push_back(
         {.offset = nBaseAddress::addressOf(value), .byteCount = -(stuck & nBaseAddress::kMemoryAddressMask)});
   }

   void _addMemory64(u32 index, u32 low)
   {
      u32 const high = _read(index + 1);
      u64 stuck = _size(index, std::array{low, high}, nCommand::kMemorySpace);
      stuck.low &= nBaseAddress::kMemoryAddressMask;
      memory.push_back({.offset{high, nBaseAddress::addressOf(low)}, .byteCount = -stuck.value()});
   }

   tConfigSpaceAccessorPCIVxWorks _config;
   i32 _accessStatus = kStatusSuccess;
};

} // namespace

iBus* tDevice::newBusObject(i32* callerStatus)
{
   tStatus status{callerStatus};
   _ensurePCIWindows(status);
   return _newBusObject(get(kDevHandle), status);
}

void tDevice::deleteBusObject(iBus*& bus, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;
   if (!bus) return status.set(kStatusInvalidObject);

   if (bus->get(kBusAttributeDeviceHandle, status) != get(kDevHandle)) return status.set(kStatusInvalidParameter);
   busDeleteBusObject(bus);
}

void tDevice::_ensurePCIWindows(i32* status)
{
   if (tStatus{status}.failed()) return;

   tScopedLock held{*_lock};
   tDevAttributeTables& stored = *_attributes;
   if (stored[kDevBusType] == kBusTypePCI && stored[kDevIOSpace].empty() && stored[kDevMemorySpace].empty())
      _probePCIBaseAddresses(status);
}

void tDevice::_probePCIBaseAddresses(i32* callerStatus)
{
   tStatus status{callerStatus};

   // A simulated device may share a real one's address, and a bridge has bus numbers where others have windows.
   if (get(kDevBusVariant) == kBusVariantSimulated || isBridge(*this, status) || status.failed()) return;

   tWindowProbe probe{*this};
   probe.run(status);
   if (status.failed() || (probe.memory.empty() && probe.io.empty())) return;

   // Nothing may fail between the two: a device that has either list is not probed again.
   auto& table = _attributes->of(kDevMemorySpace);
   if (!probe.memory.empty()) table.adopt(kDevMemorySpace, std::move(probe.memory));
   if (!probe.io.empty()) table.adopt(kDevIOSpace, std::move(probe.io));
   _updateOSConfiguration(status);
}

bool _isPCIDevicePresent(tDevice& device)
{
   if (!tPCIConfigSpaceSingleton::_theSingletonObject) return false;
   if (device.get(kDevBusType) == kBusTypeSimulated || device.get(kDevBusVariant) == kBusVariantSimulated) return true;

   i32 status = kStatusSuccess;
   auto config = configSpaceOf(device);
   u16 const vendor = config._read16(nRegister::kVendorID, status);
   u16 const product = config._read16(nRegister::kDeviceID, status);

   // An INF file may have replaced the product number, and a bridge has no actual one.
   return status >= 0 && vendor != kNoVendor && vendor == device.get(kDevActualVendorNumber) &&
          (product == device.get(kDevProductNumber) || product == device.get(kDevActualProductNumber));
}
