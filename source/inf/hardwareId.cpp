#include "inf/hardwareId.h"

#include <qvzor/device.h>
#include <qvzor/status.h>
#include <qvzor/text.h>

namespace {

// INF files spell these out, so they can never change.
constexpr char kChassisModuleEnumerator[] = "{3F6B1C52-8D07-4E9A-B3C4-71A05E2D96F8}\\";
constexpr char kSyncBridgeEnumerator[] = "{A94E27D0-5B31-4C86-9F12-C8D3604B7E15}\\";

constexpr u32 kLongestId = sizeof kSyncBridgeEnumerator + sizeof "VEN_12345678&DEV_12345678";

constexpr unsigned kIdentifierMask = 0xFFFF;
constexpr unsigned k1394NumberMask = 0x0FFFFFFF;

void format(char (&id)[kLongestId], iDevice& device, i32* status)
{
   auto const number = [&](tDevAttribute32Bit index) { return unsigned(device.get(index, status)); };
   auto const identifier = [&](tDevAttribute32Bit index) { return number(index) & kIdentifierMask; };
   auto const formatUSBStyle = [&](char const* enumerator) {
      zorSNPrintf(id, sizeof id, "%sVID_%04X&PID_%04X", enumerator, identifier(kDevActualVendorNumber),
                  identifier(kDevActualProductNumber));
   };

   switch (device.get(kDevBusType, status)) {
   case kBusTypeUSB: return formatUSBStyle("USB\\");
   case kBusTypeChassisModule: return formatUSBStyle(kChassisModuleEnumerator);
   case kBusType1394:
      // With a precision of 0, the number 0 has no digits.
      zorSNPrintf(id, sizeof id, "1394\\%.0X&%.0X", number(kDev1394SpecNumber) & k1394NumberMask,
                  number(kDev1394SpecVersion) & k1394NumberMask);
      return;
   case kBusTypePCI:
      if (device.get(kDevBridgeType, status) == kBridgeTypeSync)
         zorSNPrintf(id, sizeof id, "%sVEN_%04X&DEV_%04X", kSyncBridgeEnumerator, number(kDevActualVendorNumber),
                     number(kDevActualProductNumber));
      else
         zorSNPrintf(id, sizeof id, "PCI\\VEN_%04X&DEV_%04X&SUBSYS_%04X%04X", identifier(kDevActualVendorNumber),
                     identifier(kDevActualProductNumber), identifier(kDevSubsystemProductNumber),
                     identifier(kDevSubsystemVendorNumber));
      return;
   default: return;
   }
}

} // namespace

void _buildHardwareId(iDevice& device, tSSString& text, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;

   char id[kLongestId] = "";
   format(id, device, status);
   text.clear();
   if (text.assign(id).failed()) status.set(kStatusMemoryFull);
}
