// What identifies a physical device across restarts. Stored user data is filed under these texts, so not one
// character of them may change.
#include "bus/device/deviceServices.h"
#include "bus/device/deviceText.h"

#include <qvzor/core/tDeviceTree.h>
#include <qvzor/sync.h>

namespace {

/// True when a serial identifier has more than zeros after its prefix of four characters.
bool _isNonZeroSerialIdentifier(tSSString const& identifier)
{
   constexpr u32 kPrefixLength = 4;
   // In "ABCD0012" the search starts after "ABCD" and finds the 1, so the result is true;
   // "ABCD0000" gives false. A text of four characters or fewer has nothing to search and also
   // gives false.
   return identifier.view().find_first_not_of('0', kPrefixLength) != std::string_view::npos;
}

// The text must not be empty, because one is taken from its length. Both callers have written a
// beginning before they get here.
void dropLastCharacter(tSSString& text) { text.assign(text, 0, text.length() - 1); }

u32 firstOffset(tDevice& device, tDevAttributeAddress index, tStatus& status)
{
   tSSVector<tDevAddress> const ranges = device.get(index, status);
   // Only the low word of the first range counts: a first range at 0x300 gives 0x300, and no
   // ranges give 0.
   return ranges.empty() ? 0 : ranges.front().offset.low;
}

u32 highWordOf(tDevice& device, tDevEnumeratedAttributes busType, tStatus& status)
{
   // Product 0x1234 with old bus type 1 gives 0x12340001. Product bits above the lower 16 are
   // shifted out.
   return device.get(kDevProductNumber) << 16 | tDevice::translateNewBusTypeToOldBusType(busType, status);
}

u32 pciLocation(tDevice& device)
{
   u32 const subsystem = device.get(kDevSubsystemProductNumber);
   // Subsystem 0x5678 on bus 2, socket 5, function 1 gives 0x56780229. If the subsystem equals the
   // product number, the upper half is 0 and the result is 0x229.
   return (subsystem == device.get(kDevProductNumber) ? 0 : subsystem << 16) | device.get(kDevBusNumber) << 8 |
          device.get(kDevSocketNumber) << 3 | device.get(kDevFunctionNumber);
}

u64 signatureValue(tDevice& device, tSignatureForm form, tStatus& status)
{
   tDevEnumeratedAttributes const busType = device.get(kDevBusType);
   tDevEnumeratedAttributes const variant = device.get(kDevBusVariant);
   u32 const high = highWordOf(device, busType, status);
   u32 const serial = device.get(kDevSerialNumber);
   u32 const bus = device.get(kDevBusNumber);
   u32 const socket = device.get(kDevSocketNumber);
   u32 const function = device.get(kDevFunctionNumber);

   switch (busType) {
   case kBusTypePCI:
   case kBusTypeCardBus:
      // This variant is known by its serial number under the 1394 bus type, so moving it to
      // another slot does not change its signature.
      if (variant == kBusVariant1394) return {highWordOf(device, kBusType1394, status), serial};
      // In the string form the low word is 0, and writePCIText puts the place into the text
      // instead.
      return {high, form == tSignatureForm::kNumeric ? pciLocation(device) : 0};
   // The function sits above bit 23: function 1 with serial 0x1234 gives 0x01001234.
   case kBusTypeISAPlugAndPlay: return {high, function << 24 | serial};
   case kBusTypeISA: return {high, firstOffset(device, kDevIOSpace, status)};
   case kBusTypeVXI: return {high, firstOffset(device, kDevRAM, status)};
   case kBusTypePCCard: return {high, bus << 8 | socket};
   case kBusTypeRS232:
   case kBusTypeParallel: return {high, bus};
   // The two serial words fill the whole value, leaving no room for product or bus type.
   case kBusType1394: return {device.get(kDevSerialNumberHigh), serial};
   case kBusTypeUSB: return {high, variant == kBusVariantTOLV ? 0 : serial};
   // Bus 1, socket 2, function 1, revision 3 gives 0x800 | 0x80 | 0x20 | 3 = 0x8A3.
   case kBusTypeTulp: return {high, bus << 11 | socket << 6 | function << 5 | device.get(kDevRevisionNumber)};
   case kBusTypePersistent:
   case kBusTypeIPv4:
   // The value is the same for every such device of one product; what tells them apart is in the
   // text.
   case kBusTypeChassisModule: return {high, 0};
   // Other bus types, RS422 among them, get 0, which _updateSignature treats as no signature.
   default: return {};
   }
}

void writePCIText(tDevice& device, char const* prefix, tSSString& text, tStatus& status)
{
   text = prefix;
   // Keeps a simulated device apart from a real one at the same place.
   if (device.get(kDevBusVariant) == kBusVariantSimulated) text += "SIM:";
   _appendProductSlotPathSignature(device, text, status);
}

void writeUSBText(tDevice& device, tSSString& text, tStatus& status)
{
   device.getString(kDevSerialIdentifier, text, status);
   if (status.failed()) return;

   // A serial of zeros cannot tell two devices apart, so bus and bridge number stand in for it.
   // Bus 1, bridge 2, vendor 0x1234, product 0x5678, interface 0 then gives
   // "USB:NOSERIAL:0001:0002:1234:5678:00".
   if (!_isNonZeroSerialIdentifier(text)) {
      text = "USB:NOSERIAL";
      appendFormatted(text, ":%04x:%04x", u16(device.get(kDevBusNumber)), u16(device.get(kDevBridgeNumber)));
   }
   appendFormatted(text, ":%04x:%04x:%02x", u16(device.get(kDevActualVendorNumber)), u16(device.get(kDevProductNumber)),
                   u8(device.get(kDevUSBInterface)));
}

void writePersistentText(tDevice& device, tSSString& text, tStatus& status)
{
   text = "PER:";
   _appendSlotPathSignature(device, kDevSlotPath, text, status);
   dropLastCharacter(text);
}

void writeIPv4Text(tDevice& device, tSignatureForm form, tSSString& text, tStatus& status)
{
   text = "IPv4:";
   if (form == tSignatureForm::kString)
      appendFormatted(text, "%04x:%04x:", u16(device.get(kDevActualVendorNumber)),
                      u16(device.get(kDevActualProductNumber)));

   tSSString identifier;
   device.getString(kDevSerialIdentifier, identifier, status);
   // The two forms differ in what counts as having no identifier: the string form looks for the
   // text kDevStringUnknown, the numeric form for an empty one. Either then falls back to the
   // address.
   if (form == tSignatureForm::kString ? identifier == kDevStringUnknown : identifier.empty())
      identifier = _formatIPv4Address(device.get(kDevBridgeNumber));

   if (identifier.failed()) status.set(kStatusMemoryFull);
   text += identifier;
}

/// A module is named after its chassis. Without one the text stays as it is.
void writeChassisModuleText(tDevice& device, tDeviceTree& tree, tSSString& text, tStatus& status)
{
   // The lock is held until the chassis has been read, so the parent link is not followed while
   // the tree's structure changes.
   tScopedLock held{tree._getStructureLock()};
   tDevice* const chassis = device._treeEntry.isInTree() ? tDeviceTree::_getParent(device) : nullptr;
   if (!chassis) return;

   chassis->getString(kDevSignatureString, text, status);
   // A chassis text of "X", product 0x1234 and slot 3 give "X:1234:03".
   appendFormatted(text, ":%04x:%02x", u16(device.get(kDevProductNumber)), u8(device.get(kDevSlotNumber)));
}

} // namespace

void _appendProductSlotPathSignature(iDevice& device, tSSString& text, i32* status)
{
   appendFormatted(text, "%04x:%04x:", u16(device.get(kDevProductNumber)), u16(device.get(kDevSubsystemProductNumber)));
   _appendSlotPathSignature(device, kDevSlotPath, text, status);
   dropLastCharacter(text);
}

void tDevice::_generateSignature(u64& value, tSSString& text, tSignatureForm form, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;

   u64 const computed = signatureValue(*this, form, status);
   text.clear();
   // The default text is the value in 16 hex digits: 0x12340001 and 0x229 give "1234000100000229".
   // It stays for buses that write no text of their own.
   appendFormatted(text, "%08x%08x", computed.high, computed.low);

   // The buses below have something better to say than the number.
   tDevEnumeratedAttributes const variant = get(kDevBusVariant);
   bool const namedBySlot = form == tSignatureForm::kString && variant != kBusVariant1394;
   switch (get(kDevBusType)) {
   case kBusTypePCI:
      if (namedBySlot) writePCIText(*this, "PCI:", text, status);
      break;
   case kBusTypeCardBus:
      if (namedBySlot) writePCIText(*this, "CRD:", text, status);
      break;
   case kBusTypeUSB:
      if (variant == kBusVariantTOLV) writeUSBText(*this, text, status);
      break;
   // This text, like those for IPv4 and chassis modules, is written in both forms.
   case kBusTypePersistent: writePersistentText(*this, text, status); break;
   case kBusTypeIPv4: writeIPv4Text(*this, form, text, status); break;
   case kBusTypeChassisModule: writeChassisModuleText(*this, *_tree, text, status); break;
   default: break;
   }

   if (text.failed()) return status.set(kStatusMemoryFull);
   // Assigned last, so a failure leaves the caller's value as it was, though the text may have
   // changed.
   value = computed;
}

void tDevice::_updateSignature(tSignatureForm form, i32* callerStatus)
{
   tStatus status{callerStatus};
   u64 value;
   tSSString text;
   _generateSignature(value, text, form, status);
   // Nothing is stored in this case, so an earlier signature stays in place.
   if (value == 0) return status.set(kStatusNotAvailable);
   _storeSignature(value, text, status);
}

void tDevice::_storeSignature(u64 value, tSSString const& text, i32* status)
{
   // The value is what opens the store to the device, so it must not be there without the text.
   setString(kDevSignatureString, text, status);
   _setAttribute64Bit(kDevSignature, value, status);
}
