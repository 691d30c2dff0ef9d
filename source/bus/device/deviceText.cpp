// A device in words.
#include "bus/device/deviceText.h"

#include "bus/device/deviceServices.h"

#include <variant>

namespace {

/// Labels are padded to this width, and lists are indented by it.
constexpr u32 kLabelWidth = 30;

enum class tShown { kAlways, kOn1394, kOnPCI, kWhenKnown, kWithLinkWidth };

struct tRow {
   char const* label;
   std::variant<tDevAttribute32Bit, tDevAttributeEnumerated, tDevAttributeString, tDevAttributeVectorChar,
                tDevAttributeSignal, tDevAttributeAddress>
      attribute;
   tShown shown = tShown::kAlways;
};

/// The rows of a device's description, in their order. They are constant, so the one table is never made or freed.
struct tDeviceFormatStringListSingleton {
   static constexpr tRow _sInstance[] = {
      {"Manufacturer Name:", kDevManufacturerName},
      {"Product Name:", kDevProductName},
      {"Device Handle:", kDevHandle},
      {"Bus Type:", kDevBusType, tShown::kWhenKnown},
      {"Vendor Number:", kDevVendorNumber},
      {"Actual Vendor Number:", kDevActualVendorNumber},
      {"Product Number:", kDevProductNumber},
      {"Actual Product Number:", kDevActualProductNumber},
      {"Subsystem Vendor Number:", kDevSubsystemVendorNumber},
      {"Subsystem Product Number:", kDevSubsystemProductNumber},
      {"Serial Number Highbits(64-33):", kDevSerialNumberHigh},
      {"Serial Number(bits 32-1):", kDevSerialNumber},
      {"Host Name", kDevHostName},
      {"Signature String", kDevSignatureString},
      {"Serial Identifier", kDevSerialIdentifier},
      {"Bus Number:", kDevBusNumber},
      {"Socket Number:", kDevSocketNumber},
      {"Function Number:", kDevFunctionNumber},
      {"Revision Number:", kDevRevisionNumber},
      {"Bridge Number:", kDevBridgeNumber},
      {"Chassis Number:", kDevChassisNumber},
      {"Slot Number:", kDevSlotNumber},
      {"1394 Generation Count:", kDev1394GenerationCount, tShown::kOn1394},
      {"1394 Spec Number:", kDev1394SpecNumber, tShown::kOn1394},
      {"1394 Spec version:", kDev1394SpecVersion, tShown::kOn1394},
      {"1394 Spec Subversion:", kDev1394SpecSubversion, tShown::kOn1394},
      {"1394 Base Address:", kDev1394BaseAddress, tShown::kOn1394},
      {"Host Bridge number:", kDevHostBridgeNumber},
      {"Slot Path:", kDevSlotPath, tShown::kOnPCI},
      {"Slot Path Uniquifier:", kDevSlotPathUniquifier},
      {"Signal Interrupts:", kDevInterrupts},
      {"DMA Channels:", kDevDMAChannels},
      {"DMA Requests:", kDevDMARequests},
      {"I/O Space:", kDevIOSpace},
      {"Memory Space:", kDevMemorySpace},
      {"Device Class:", kDevClass, tShown::kWhenKnown},
      {"Bus Variant:", kDevBusVariant, tShown::kWhenKnown},
      {"Bridge Type:", kDevBridgeType, tShown::kWhenKnown},
      {"Max Transfer Speed:", kDevMaxTransferSpeed, tShown::kWhenKnown},
      {"Current Transfer Speed:", kDevCurrentTransferSpeed, tShown::kWhenKnown},
      {"Max PCIExpress Link Width:", kDevMaxLinkWidth, tShown::kWithLinkWidth},
      {"Current PCIe Link Width:", kDevCurrentLinkWidth, tShown::kWithLinkWidth},
      {"ZANT Retry:", kDevZantRetry},
   };
};

bool isShown(iDevice& device, tRow const& row)
{
   switch (row.shown) {
   case tShown::kAlways: break;
   case tShown::kOn1394: return device.get(kDevBusType) == kBusType1394;
   case tShown::kOnPCI: return device.get(kDevBusType) == kBusTypePCI;
   case tShown::kWithLinkWidth: return device.get(kDevMaxLinkWidth) != kCodeUnknown;
   case tShown::kWhenKnown: {
      auto const* const index = std::get_if<tDevAttributeEnumerated>(&row.attribute);
      return !index || device.get(*index) != kCodeUnknown;
   }
   }
   return true;
}

/// Appends what follows the label, for each kind of attribute.
struct tValueWriter {
   iDevice& device;
   tSSString& text;
   i32* status;

   void operator()(tDevAttribute32Bit index) { number(device.get(index)); }

   void operator()(tDevAttributeEnumerated index)
   {
      u32 const code = device.get(index);
      if (index == kDevMaxTransferSpeed || index == kDevCurrentTransferSpeed || index == kDevMaxLinkWidth ||
          index == kDevCurrentLinkWidth)
         return number(code);

      appendFormatted(text, "'%c%c%c%c'", u8(code >> 24), u8(code >> 16), u8(code >> 8), u8(code));
      text += '\n';
   }

   void operator()(tDevAttributeString index)
   {
      tSSString value;
      device.getString(index, value, status);
      if (value == kDevStringUnknown) value = "Unknown";
      text.append(value) += '\n';
   }

   void operator()(tDevAttributeVectorChar index)
   {
      text += '\n';
      _appendSlotPathSignature(device, index, text, status);
   }

   void operator()(tDevAttributeSignal index)
   {
      for (tDevSignal const& signal : list(index))
         if (signal.kind == kSignalAssigned || signal.kind == kSignalSpecified)
            line("%u (specified)...\n", signal.number);
   }

   void operator()(tDevAttributeAddress index)
   {
      for (tDevAddress const& range : list(index)) {
         line("address of offset 0x%08x::%08x\n", range.offset.high, range.offset.low);
         line("byte count 0x%08x::%08x\n\n", range.byteCount.high, range.byteCount.low);
      }
   }

   void number(u32 value) { appendFormatted(text, "0x%08x (%u)\n", value, value); }

   void line(char const* format, auto... numbers)
   {
      appendFormatted(text.append(kLabelWidth, ' '), format, numbers...);
   }

   /// Reads a list and starts its block.
   auto list(auto index) -> decltype(device.get(index, status))
   {
      auto entries = device.get(index, status);
      text += '\n';
      if (entries.empty()) line("None\n");
      return entries;
   }
};

} // namespace

void tDevice::toString(tSSString& text, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;

   for (tRow const& row : tDeviceFormatStringListSingleton::_sInstance) {
      if (!isShown(*this, row)) continue;
      text.append(row.label).append(kLabelWidth - zorStrLen(row.label), ' ');

      // An attribute that cannot be read shows its default, but one that could not be copied would be a lie.
      tStatus rowStatus;
      std::visit(tValueWriter{*this, text, rowStatus}, row.attribute);
      if (text.failed() || rowStatus.code() == kStatusMemoryFull) return status.set(kStatusMemoryFull);
   }
}

void _appendSlotPathSignature(iDevice& device, tDevAttributeVectorChar index, tSSString& text, i32* callerStatus)
{
   tStatus status{callerStatus};
   tSSVector<char> const bytes = device.getVectorChar(index, status);
   for (u32 i = 0; i < bytes.size(); ++i)
      appendFormatted(text, i + 1 < bytes.size() ? "%02x-" : "%02x\n", u8(bytes[i]));
   if (text.failed()) status.set(kStatusMemoryFull);
}

tSSString _formatIPv4Address(u32 address)
{
   tSSString text;
   appendFormatted(text, "%u.%u.%u.%u", u8(address >> 24), u8(address >> 16), u8(address >> 8), u8(address));
   return text;
}

void _appendDeviceDescription(iDevice& device, tSSString& text)
{
   tStatus nameStatus;
   tSSString name;
   device.getString(kDevProductName, name, nameStatus);
   text += nameStatus.failed() ? "Unknown Name" : name.c_str();

   if (u32 const serialNumber = device.get(kDevSerialNumber))
      return appendFormatted(text, " (serial num:%x)", serialNumber);

   tStatus signatureStatus;
   tSSString signature;
   device.getString(kDevSignatureString, signature, signatureStatus);
   if (signatureStatus.succeeded()) text.append(" (dev signature: \"").append(signature) += '"';
}
