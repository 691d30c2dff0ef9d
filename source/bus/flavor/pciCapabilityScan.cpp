#include "bus/flavor/pciCapabilityScan.h"

#include "bus/flavor/chipIdentifiers.h"
#include "bus/pciConfig.h"

#include <qvzor/accessor.h>
#include <qvzor/bus.h>
#include <qvzor/core/tDevice.h>

#include <algorithm>

using namespace nPCI;

namespace {

/// Entries are word-aligned and lie behind the standard header, so a list that is longer than this loops.
constexpr u32 kMostCapabilities = (kConfigSpaceSize - nRegister::kDeviceSpecific) / sizeof(u32);

/// How far into an entry the scan reads, by the entry's kind.
constexpr u32 kSubsystemEntrySize = nSubsystemCapability::kIdentifiers + sizeof(u32);
constexpr u32 kExpressEntrySize = nExpressCapability::kLinkStatus + sizeof(u16);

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

/// The two low bits of every pointer in the list are reserved.
u32 entryAt(u32 pointer) { return pointer & nCapability::kPointerMask; }

/// A pointer into the standard header ends the list, as 0 does.
bool isEntry(u32 capability) { return capability >= nRegister::kDeviceSpecific; }

/// An entry that would run past the end of configuration space also ends it.
bool fits(u32 capability, u32 size) { return capability + size <= kConfigSpaceSize; }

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
   if (!isEntry(capability) || !fits(capability, kExpressEntrySize)) return;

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
      scan.capabilityPointer = u8(entryAt(config.read8(nRegister::kCapabilityPointer)));
   return scan;
}

void _scanPCICapabilityList(tPCICapabilityScan const& scan, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed() || !scan.hasCapabilityList()) return;

   tConfigSpace config{*scan.config, *status};
   bool isExpress = false;
   u32 capability = scan.capabilityPointer;
   for (u32 visited = 0; isEntry(capability) && visited < kMostCapabilities; ++visited) {
      u32 const header = config.read16(capability);
      u32 const id = nCapability::kID.of(header);
      if (id == nSubsystemCapability::kID) {
         if (!fits(capability, kSubsystemEntrySize)) break;
         readSubsystemNumbers(*scan.device, config, capability, status);
      }
      if (id == nExpressCapability::kID) {
         if (!fits(capability, kExpressEntrySize)) break;
         readLinkAttributes(*scan.device, config, capability, status);
         isExpress = true;
      }
      capability = entryAt(nCapability::kNext.of(header));
   }
   if (!isExpress) readHiddenLinkAttributes(*scan.device, config, status);
}
