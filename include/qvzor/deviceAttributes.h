// What a device says about itself: the attribute indexes of each kind, and the types and codes of their values.
//
// An index is unique within its kind only; its type selects the form of `iDevice::get` and `iDevice::set`.
#pragma once

#include <qvzor/int64.h>
#include <qvzor/types.h>

/// The PCI vendor identifier of the maker of the bus-interface and DMA-controller chips.
inline constexpr u32 kMakerVendorID = 0x5A4F;

/// Numbers. They start at 0 unless said otherwise.
enum tDevAttribute32Bit : u32 {
   kDevHandle = 0,
   kDevVendorNumber = 1,  ///< Follows kDevActualVendorNumber, but is 0 for the maker's own PCI devices.
   kDevProductNumber = 2, ///< Follows kDevActualProductNumber; an INF file may replace it.
   kDevSerialNumber = 3,  ///< The low word.
   kDevBusNumber = 4,     ///< The bus that the device sits on.
   kDevBridgeNumber = 5,  ///< The bus that a bridge leads to.
   kDevSocketNumber = 6,  ///< On PCI, the device number.
   kDevFunctionNumber = 7,
   kDevRevisionNumber = 8,
   kDevChassisNumber = 9, ///< Starts as kDevNumberUnknown.
   kDevSlotNumber = 10,   ///< Starts as kDevNumberUnknown.
   kDevZantRetry = 11,    ///< Starts as kZantRetryUnchanged. A write is ignored once an INF file has set it.
   kDevSerialNumberHigh = 12,
   kDev1394GenerationCount = 13,
   kDev1394SpecNumber = 14,
   kDev1394SpecVersion = 15,
   kDev1394SpecSubversion = 16,
   kDev1394BaseAddress = 17,
   kDevHostBridgeNumber = 18,
   kDevSubsystemProductNumber = 19,
   kDevSubsystemVendorNumber = 20,
   kDevUSBInterface = 21,             ///< Starts as nQVTOLV100::kUSBInterfaceInvalid.
   kDevIsochronousBytesPerFrame = 22, ///< Read-only; kStatusNotSupported on this platform.
   kDevActualVendorNumber = 23,       ///< As read from the hardware.
   kDevActualProductNumber = 24,      ///< As read from the hardware.
   kDevDMAFeatures = 0x10000,         ///< Flags of nDMAFeature; starts as nDMAFeature::kEnabled.
};

inline constexpr u32 kDevNumberUnknown = 0xFFFFFFFF;
inline constexpr u32 kZantRetryUnchanged = 0xFFFFFFFF;

namespace nQVTOLV100 {
inline constexpr u32 kUSBInterfaceInvalid = 0xFFFFFFFF;
}

namespace nDMAFeature {
inline constexpr u32 kEnabled = 0x80000000;
inline constexpr u32 kELC = 0x40000000;
inline constexpr u32 kDAR = 0x20000000;
inline constexpr u32 kELCCaching = 0x10000000;
inline constexpr u32 kPCCardSecond = 0x08000000; ///< Two features that the operating system reports of a PC Card.
inline constexpr u32 kPCCardFirst = 0x04000000;
inline constexpr u32 kWideInterruptNumber = 0x02000000;
} // namespace nDMAFeature

/// The module's own 64-bit attributes; `iDevice` has no operations for them.
enum tDevAttribute64Bit : u32 {
   kDevSignature = 0,  ///< 0 for a device that has none.
   kDevPowerState = 1, ///< High word a tDevPowerPhase, low word the level of the last suspend request.
   kDevStopState = 2,  ///< High word a tDevStopPhase.
};

enum tDevPowerPhase : u32 { kPowerWorking = 0, kPowerSuspendQueried = 1, kPowerSuspended = 2 };
enum tDevStopPhase : u32 { kStopNotQueried = 0, kStopQueried = 1 };
inline constexpr u32 kPowerLevelFull = 100;

/// Attributes that hold a tDevEnumeratedAttributes. They start as kCodeUnknown unless said otherwise.
enum tDevAttributeEnumerated : u32 {
   kDevClass = 0, ///< A write also gives the device the default configuration of the class.
   kDevBusType = 1,
   kDevBusVariant = 2,           ///< Starts as kBusVariantPure.
   kDevBridgeType = 3,           ///< The type of the bus behind a bridge.
   kDevHostVariant = 4,          ///< Tells apart host bridges of one bridge type.
   kDevDefaultConfiguration = 5, ///< Whether the module initialises the maker's chips: one of kConfiguration...
   kDevOwnBusMarker = 6,         ///< Who manages the device's bus; starts as kBusMarkerModule.
   kDevBridgedBusMarker = 7,     ///< The kDevOwnBusMarker of a bridge's children; starts as kBusMarkerModule.
   kDevMaxTransferSpeed = 8,     ///< On PCI Express a plain number: megatransfers per second.
   kDevCurrentTransferSpeed = 9, ///< As above. Only a PCI or USB device accepts a write.
   kDevOrigin = 10,              ///< Starts as kOriginDefault.
   kDevMaxLinkWidth = 11,        ///< A plain number: PCI Express lanes.
   kDevCurrentLinkWidth = 12,    ///< As above.
};

/// Four-character codes, first character in the most significant byte.
enum tDevEnumeratedAttributes : u32 {
   kCodeUnknown = 0x3F3F3F3F, ///< Four question marks.

   // Bus types. Each also serves as a bridge type.
   kBusTypeRoot = fourCC("root"),
   kBusTypeHost = fourCC("host"),
   kBusTypePCI = fourCC(" pci"),
   kBusTypeCardBus = fourCC("card"),
   kBusTypePCCard = fourCC("pccd"),
   kBusTypeISA = fourCC(" isa"),
   kBusTypeISAPlugAndPlay = fourCC("iisa"),
   kBusTypeNEC = fourCC(" nec"),
   kBusTypeVXI = fourCC(" vxi"),
   kBusTypeUSB = fourCC(" usb"),
   kBusType1394 = fourCC("1394"),
   kBusTypeRS232 = fourCC(" 232"),
   kBusTypeRS422 = fourCC(" 422"),
   kBusTypeRS423 = fourCC(" 423"),
   kBusTypeRS485 = fourCC(" 485"),
   kBusTypeParallel = fourCC("1284"),
   kBusType4881 = fourCC("4881"),
   kBusType4882 = fourCC("4882"),
   kBusTypeChassisModule = fourCC("mvox"),
   kBusTypeTulp = fourCC("tulp"),
   kBusTypeIPv4 = fourCC("ipv4"),
   kBusType802 = fourCC(" 802"),
   kBusTypeSimulated = fourCC(" sim"),
   kBusTypePersistent = fourCC("pers"),
   kBridgeTypeSync = fourCC("sync"),

   kBusVariantPure = fourCC("pure"),
   kBusVariantTOLV = fourCC("tolv"),
   kBusVariant1394 = fourCC("1394"),
   kBusVariantSimulated = fourCC(" sim"),

   kDeviceClassDAQ = fourCC(" daq"),
   kDeviceClassPwog = fourCC("pwog"),
   kDeviceClassGPIB = fourCC("gpib"),
   kDeviceClassLrem = fourCC("lrem"),
   kDeviceClassVXI = fourCC(" vxi"),

   kConfigurationNone = fourCC("di00"),        ///< The module leaves the chips alone.
   kConfigurationInitialize = fourCC("di01"),  ///< It programs the DMA controller and discovers its channels.
   kConfigurationInitialize2 = fourCC("di02"), ///< Written only; means the same.

   kBusMarkerOS = fourCC("  os"),
   kBusMarkerModule = fourCC("zor!"),

   kOriginDefault = 0xB500000D,
   kOriginPCIScan = 0xB500000E,
};

/// Lists of tDevSignal; they start empty.
enum tDevAttributeSignal : u32 {
   kDevInterrupts = 0,
   kDevDMAChannels = 1, ///< A write also replaces kDevDMARequests.
   kDevDMARequests = 2,
};

enum tDevSignalKind : u32 { kSignalAssigned = 0, kSignalSpecified = 1 };

/// One interrupt line, DMA channel or DMA request.
struct tDevSignal {
   u32 kind = kSignalSpecified;
   u32 number = 0;

   bool operator==(tDevSignal const&) const = default;
};

/// Lists of tDevAddress; they start empty. A read that finds a PCI device with neither I/O nor memory ranges fills
/// both lists from its base-address registers.
enum tDevAttributeAddress : u32 {
   kDevIOSpace = 0,
   kDevMemorySpace = 1,
   kDevRAM = 2,
};

enum tDevAddressSpace : u32 { kSpaceRAM = 0, kSpaceVXIA16 = 1, kSpaceVXIA24 = 2, kSpaceVXIA32 = 3 };

/// One range of bus addresses. The first two fields are 0 in I/O and memory lists.
struct tDevAddress {
   u32 space = kSpaceRAM;
   u32 windowOccurrence = 0;
   u64 offset;
   u64 byteCount;

   bool operator==(tDevAddress const&) const = default;
};

static_assert(sizeof(tDevSignal) == 8 && sizeof(tDevAddress) == 24);

/// Texts; they start as kDevStringUnknown.
enum tDevAttributeString : u32 {
   kDevSpareString = 1, ///< The module gives it no meaning.
   kDevHostName = 3,
   kDevSignatureString = 4, ///< Names the physical device across restarts; persistent user data is filed under it.
   kDevSerialIdentifier = 5,
   kDevProductName = 6,
   kDevManufacturerName = 7,
};

inline constexpr char kDevStringUnknown[] = "????";

/// Byte strings; they start empty, and can be written only until the device is first inserted.
enum tDevAttributeVectorChar : u32 {
   kDevSlotPath = 0, ///< Reads as one byte for each device from this one up to the root, then the uniquifier.
   kDevSlotPathUniquifier = 1,
};

/// Raw bytes that the operating-system layer keeps on a device.
enum tDevAttributeOS : u32 {
   kDevOSHandle = fourCC("osao"),
   kDevOSDeviceObject = fourCC("osdo"),
   kDevOSSlot = fourCC("ossl"),
   kDevOSDeviceInfo = fourCC("osdi"),
   kDevOSMemoryInfo = fourCC("osmi"),
};

enum tDevUserDataKind : u32 { kUserDataVolatile = 0, kUserDataPersistent = 1 };

/// A driver's own record on a device: this header and, in the same block, `size` bytes.
struct tDevUserData {
   u32 kind;
   u32 size;

   u8* bytes() { return reinterpret_cast<u8*>(this + 1); }
   u8 const* bytes() const { return reinterpret_cast<u8 const*>(this + 1); }
};

/// User-data keys lie below this.
inline constexpr u32 kUserDataKeyLimit = 0x10000;

/// The first data word of the record under this key is the handle of a partner device.
inline constexpr u32 kUserDataKeyPartnerDevice = 0x6770;
