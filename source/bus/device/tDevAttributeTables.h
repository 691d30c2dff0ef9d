// Every attribute of a device, with its first value, its access and its hooks.
#pragma once

#include "bus/device/tDevAttributeTable.h"

#include <qvzor/core/tDevice.h>

/// The seed of an empty list is its capacity.
inline constexpr u32 kEmptyList = 1;

using tDevAttribute32BitRecord = tDevAttributeRecord<tDevAttribute32Bit, u32, u32{0}>;
using tDevAttribute64BitRecord = tDevAttributeRecord<tDevAttribute64Bit, u64, std::uint64_t{0}>;
using tDevAttributeEnumeratedRecord =
   tDevAttributeRecord<tDevAttributeEnumerated, tDevEnumeratedAttributes, kCodeUnknown>;
using tDevAttributeSignalRecord = tDevAttributeRecord<tDevAttributeSignal, tSSVector<tDevSignal>, kEmptyList>;
using tDevAttributeAddressRecord = tDevAttributeRecord<tDevAttributeAddress, tSSVector<tDevAddress>, kEmptyList>;
using tDevAttributeStringRecord = tDevAttributeRecord<tDevAttributeString, tSSString, kDevStringUnknown>;
using tDevAttributeVectorCharRecord = tDevAttributeRecord<tDevAttributeVectorChar, tSSVector<char>, kEmptyList>;

/// kDevZantRetry and kDevDefaultConfiguration are not here: they are views of the device's configuration.
struct tDevAttributeCatalogue {
   static constexpr tDevAttribute32BitRecord k32Bit[] = {
      {.index = kDevHandle},
      {.index = kDevVendorNumber},
      {.index = kDevProductNumber},
      {.index = kDevSerialNumber},
      {.index = kDevBusNumber, .postSet = tDevice::_setBusNumber},
      {.index = kDevBridgeNumber},
      {.index = kDevSocketNumber, .postSet = tDevice::_setSocketNumber},
      {.index = kDevFunctionNumber},
      {.index = kDevRevisionNumber},
      {.index = kDevChassisNumber, .initial = kDevNumberUnknown},
      {.index = kDevSlotNumber, .initial = kDevNumberUnknown},
      {.index = kDevSerialNumberHigh},
      {.index = kDev1394GenerationCount},
      {.index = kDev1394SpecNumber},
      {.index = kDev1394SpecVersion},
      {.index = kDev1394SpecSubversion},
      {.index = kDev1394BaseAddress},
      {.index = kDevHostBridgeNumber},
      {.index = kDevSubsystemProductNumber},
      {.index = kDevSubsystemVendorNumber},
      {.index = kDevUSBInterface, .initial = nQVTOLV100::kUSBInterfaceInvalid},
      {.index = kDevIsochronousBytesPerFrame,
       .access = nAttributeAccess::kReadOnlyForClients,
       .get = tDevice::_getIsochronousBytesPerFrameAvailable},
      {.index = kDevActualVendorNumber},
      {.index = kDevActualProductNumber},
      {.index = kDevDMAFeatures, .initial = nDMAFeature::kEnabled},
   };

   static constexpr tDevAttribute64BitRecord k64Bit[] = {
      {.index = kDevSignature},
      {.index = kDevPowerState, .initial = u64{kPowerWorking, kPowerLevelFull}},
      {.index = kDevStopState},
   };

   static constexpr tDevAttributeEnumeratedRecord kEnumerated[] = {
      {.index = kDevClass, .preSet = tDevice::_setDefaultConfiguration},
      {.index = kDevBusType},
      {.index = kDevBusVariant, .initial = kBusVariantPure},
      {.index = kDevBridgeType},
      {.index = kDevHostVariant},
      {.index = kDevOwnBusMarker, .initial = kBusMarkerModule},
      {.index = kDevBridgedBusMarker, .initial = kBusMarkerModule},
      {.index = kDevMaxTransferSpeed},
      {.index = kDevCurrentTransferSpeed, .preSet = tDevice::_setCurrentTransferRate},
      {.index = kDevOrigin, .initial = kOriginDefault},
      {.index = kDevMaxLinkWidth},
      {.index = kDevCurrentLinkWidth},
   };

   static constexpr tDevAttributeSignalRecord kSignal[] = {
      {.index = kDevInterrupts, .get = tDevice::_getInterrupts, .postSet = tDevice::_setInterrupts},
      {.index = kDevDMAChannels, .postSet = tDevice::_setDMAChannels},
      {.index = kDevDMARequests},
   };

   static constexpr tDevAttributeAddressRecord kAddress[] = {
      {.index = kDevIOSpace, .get = tDevice::_getIO, .postSet = tDevice::_setIO},
      {.index = kDevMemorySpace, .postSet = tDevice::_setMemory},
      {.index = kDevRAM, .postSet = tDevice::_setRAM},
   };

   static constexpr tDevAttributeStringRecord kString[] = {
      {.index = kDevSpareString},      {.index = kDevHostName},    {.index = kDevSignatureString},
      {.index = kDevSerialIdentifier}, {.index = kDevProductName}, {.index = kDevManufacturerName},
   };

   static constexpr tDevAttributeVectorCharRecord kVectorChar[] = {
      {.index = kDevSlotPath, .get = tDevice::_getSlotPath, .preSet = tDevice::_setPreventIfInTree},
      {.index = kDevSlotPathUniquifier, .preSet = tDevice::_setPreventIfInTree},
   };
};

using tDevAttribute32BitTable = tDevAttributeTable<tDevAttributeCatalogue::k32Bit>;
using tDevAttribute64BitTable = tDevAttributeTable<tDevAttributeCatalogue::k64Bit>;
using tDevAttributeEnumeratedTable = tDevAttributeTable<tDevAttributeCatalogue::kEnumerated>;
using tDevAttributeSignalTable = tDevAttributeTable<tDevAttributeCatalogue::kSignal>;
using tDevAttributeAddressTable = tDevAttributeTable<tDevAttributeCatalogue::kAddress>;
using tDevAttributeStringTable = tDevAttributeTable<tDevAttributeCatalogue::kString>;
using tDevAttributeVectorCharTable = tDevAttributeTable<tDevAttributeCatalogue::kVectorChar>;

/// The seven tables of one device, in one block.
class tDevAttributeTables : public tBusUnregisteredBaseClass {
public:
   explicit tDevAttributeTables(tDevice& owner)
      : _32Bit{owner, 0}, _64Bit{owner, 0}, _enumerated{owner, kCodeUnknown}, _signal{owner, kEmptyList},
        _address{owner, kEmptyList}, _string{owner, kDevStringUnknown}, _vectorChar{owner, kEmptyList}
   {}

   auto& of(tDevAttribute32Bit) { return _32Bit; }
   auto& of(tDevAttribute64Bit) { return _64Bit; }
   auto& of(tDevAttributeEnumerated) { return _enumerated; }
   auto& of(tDevAttributeSignal) { return _signal; }
   auto& of(tDevAttributeAddress) { return _address; }
   auto& of(tDevAttributeString) { return _string; }
   auto& of(tDevAttributeVectorChar) { return _vectorChar; }

   /// The stored value: no hook runs.
   auto const& operator[](auto index) { return of(index).peek(index); }

   bool failed() const { return _signal.failed() || _address.failed() || _string.failed() || _vectorChar.failed(); }

   /// The 64-bit attributes are the module's own, and take no part.
   bool isMatchedBy(tDevAttributeTables const& candidate) const
   {
      return _enumerated.isMatchedBy(candidate._enumerated) && _32Bit.isMatchedBy(candidate._32Bit) &&
             _signal.isMatchedBy(candidate._signal) && _address.isMatchedBy(candidate._address) &&
             _string.isMatchedBy(candidate._string) && _vectorChar.isMatchedBy(candidate._vectorChar);
   }

private:
   tDevAttribute32BitTable _32Bit;
   tDevAttribute64BitTable _64Bit;
   tDevAttributeEnumeratedTable _enumerated;
   tDevAttributeSignalTable _signal;
   tDevAttributeAddressTable _address;
   tDevAttributeStringTable _string;
   tDevAttributeVectorCharTable _vectorChar;
};
