#include "bus/flavor/pciCapabilityScan.h"

#include "bus/flavor/chipIdentifiers.h"
#include "bus/pciConfig.h"

#include <qvzor/accessor.h>
#include <qvzor/bus.h>
#include <qvzor/core/tDevice.h>

#include <algorithm>

using namespace nPCI;

namespace {

/// Bounds the walk of a list that loops.
constexpr u32 kMostCapabilities = 97;

/// Where a function that hides its PCI Express capability tells, in the self-test register, at which word it is.
constexpr tField kHiddenCapabilityWord{.shift = 0, .bits = 6};

/// Megatransfers per second, by speed code counted from 1.
constexpr std::array<u32, 4> kLinkSpeeds{2500, 5000, 8000, 16000};
constexpr std::array<u32, 7> kLinkWidths{1, 2, 4, 8, 12, 16, 32};

/// Keeps the first error, and makes no access after it.
class tConfigSpace {
public:
   tConfigSpace(iBusAccessor& accessor, i32& status) : _accessor{accessor}, _status{status} {}

   u8 read8(u32 offset) { return _status < 0 ? 0 : _accessor.read8(offset, kBusTransferRegisterRead, _status); }
   u16 read16(u32 offset) { return _status < 0 ? 0 : _accessor.read16(offset, kBusTransferRegisterRead, _status); }
   u32 read32(u32 offset) { return _status < 0 ? 0 : _accessor.read32(offset, kBusTransferRegisterRead, _status); }

   void write16(u32 offset, u16 value)
   {
      if (_status >= 0) _accessor.write16(offset, value, kBusTransferRegisterRead, _status);
   }

private:
   iBusAccessor& _accessor;
   i32& _status;
};

tDevEnumeratedAttributes linkSpeedOf(u32 link, tStatus& status)
{
   u32 const index = nExpressCapability::kLinkSpeed.of(link) - 1;
   bool const known = index < kLinkSpeeds.size();
   return tDevEnumeratedAttributes(known ? kLinkSpeeds[index] : status.set(kWarningUnknownEncoding, kLinkSpeeds[0]));
}

tDevEnumeratedAttributes linkWidthOf(u32 link, tStatus& status)
{
   u32 const width = nExpressCapability::kLinkWidth.of(link);
   bool const known = std::ranges::count(kLinkWidths, width) != 0;
   return tDevEnumeratedAttributes(known ? width : status.set(kWarningUnknownEncoding, kLinkWidths[0]));
}

void readLinkAttributes(tDevice& device, tConfigSpace& config, u32 capability, tStatus& status)
{
   // Every version of the capability has the link registers; the read only shows that it is aligned and answers.
   config.read32(capability + nExpressCapability::kCapabilities);
   u32 const most = config.read32(capability + nExpressCapability::kLinkCapabilities);
   u32 const current = config.read16(capability + nExpressCapability::kLinkStatus);

   device._setInternal(kDevMaxTransferSpeed, linkSpeedOf(most, status), status);
   device._setInternal(kDevMaxLinkWidth, linkWidthOf(most, status), status);
   device._setInternal(kDevCurrentTransferSpeed, linkSpeedOf(current, status), status);
   device._setInternal(kDevCurrentLinkWidth, linkWidthOf(current, status), status);
}

void readSubsystemNumbers(tDevice& device, tConfigSpace& config, u32 capability, tStatus& status)
{
   u32 const numbers = config.read32(capability + nSubsystemCapability::kIdentifiers);
   device._setAttribute32BitInternal(kDevSubsystemVendorNumber, nSubsystemCapability::kVendor.of(numbers), status);
   device._setAttribute32BitInternal(kDevSubsystemProductNumber, nSubsystemCapability::kProduct.of(numbers), status);
}

void readHiddenLinkAttributes(tDevice& device, tConfigSpace& config, tStatus& status)
{
   config.write16(nRegister::kVendorID, kRevealExpressCapability);
   u32 const capability = kHiddenCapabilityWord.of(config.read8(nRegister::kSelfTest)) * sizeof(u32);
   if (capability < nRegister::kDeviceSpecific) return;

   if (nCapability::kID.of(config.read16(capability)) == nExpressCapability::kID)
      readLinkAttributes(device, config, capability, status);
}

} // namespace

tPCICapabilityScan _initPCICapabilityScan(tDevice& device, iBusAccessor& accessor, i32* callerStatus)
{
   tStatus status{callerStatus};
   tConfigSpace config{accessor, *status};

   tPCICapabilityScan scan{.device = &device, .config = &accessor};
   scan.headerType = u8(nHeaderType::kLayout.of(config.read8(nRegister::kHeaderType)));
   if (config.read16(nRegister::kStatus) & nStatus::kCapabilityList)
      scan.capabilityPointer = config.read8(nRegister::kCapabilityPointer);
   return scan;
}

void _scanPCICapabilityList(tPCICapabilityScan const& scan, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed() || !scan.hasCapabilityList()) return;

   tConfigSpace config{*scan.config, *status};
   bool isExpress = false;
   u32 capability = scan.capabilityPointer;
   for (u32 visited = 0; capability != 0 && visited < kMostCapabilities; ++visited) {
      u32 const header = config.read16(capability);
      u32 const id = nCapability::kID.of(header);
      if (id == nSubsystemCapability::kID) readSubsystemNumbers(*scan.device, config, capability, status);
      if (id == nExpressCapability::kID) {
         readLinkAttributes(*scan.device, config, capability, status);
         isExpress = true;
      }
      capability = nCapability::kNext.of(header);
   }
   if (!isExpress) readHiddenLinkAttributes(*scan.device, config, status);
}
