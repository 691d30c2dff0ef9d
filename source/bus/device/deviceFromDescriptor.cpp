// Filling a device from what the operating system reports.
#include "bus/device/deviceServices.h"
#include "bus/device/osDescriptorLayout.h"
#include "log/moduleLog.h"

#include <algorithm>
#include <cstring>

using namespace nOSDescriptor;

namespace {

// Fills a device from the block of bytes in which the operating system describes it.
// buildFromDeviceDescriptor copies the used byte ranges into the device's own descriptor, and a
// tDeviceBuilder then reads the fields from that copy. Identity comes first, then the resource
// lists, then the part whose layout depends on the bus type; a failure in the first two keeps the
// last from being read. The steps share one status, which is the caller's. The device counts as
// being built the whole time, which holds back _updateOSConfiguration.
constexpr u32 flagIf(bool condition, u32 flag) { return condition ? flag : 0; }

// Holds nothing but references, so it must not outlive the call that makes it.
class tDeviceBuilder {
public:
   tDeviceBuilder(tDevice& device, tDeviceOSDescriptor& descriptor, tStatus& status)
      : _device{device}, _descriptor{descriptor}, _status{status}
   {}

   void build()
   {
      _readIdentity();
      // The bus part must come last: for VXI it stores an interrupt list of its own over the one
      // read with the resources.
      if (_isSound() && _readResources()) _readBusPart();
   }

private:
   bool _readResources()
   {
      auto const take = [this](auto index, auto const& list) { return _store(index, list) && _isSound(); };
      // Each list is read only when the one before it was stored without error. Lists stored
      // before a failure stay in the device.
      return take(kDevInterrupts, _readInterrupts()) && take(kDevDMAChannels, _readSignals(kDMAChannels)) &&
             take(kDevIOSpace, _readRanges(kIORanges)) && take(kDevMemorySpace, _readRanges(kMemoryRanges));
   }

   /// Logs a status that is negative.
   bool _isSound()
   {
      if (_status.failed())
         ZOR_LOG_FAILURE("buildFromDeviceDescriptor: Error building device. status=%d\n", _status.code());
      return _status.succeeded();
   }

   /// False when there was no memory to read the list.
   bool _store(auto index, auto const& list)
   {
      if (list.failed()) {
         _status.set(kStatusMemoryFull);
         ZOR_LOG_FAILURE("buildFromDeviceDescriptor: Memory full. status=%d\n", _status.code());
      }
      _device._setInternal(index, list, _status);
      return !list.failed();
   }

   u32 _get(auto member) const { return _descriptor.get(member); }
   // Looks at the first entry whatever the count says, because some of its flags speak for the
   // whole device.
   bool _firstInterruptHas(u16 flag) const { return _get(kInterrupts.flags[0]) & flag; }

   void _copy(tDevAttribute32Bit index, auto member)
   {
      _device._setAttribute32BitInternal(index, _get(member), _status);
   }

   // Takes the number as a code of the new kind without translating it. Bus types need
   // _copyBusType instead.
   void _copy(tDevAttributeEnumerated index, tWord member)
   {
      _device._setInternal(index, tDevEnumeratedAttributes{_get(member)}, _status);
   }

   void _copy(tDevAttributeOS code, tBytes bytes)
   {
      _device.set(code, bytes.size, _descriptor.bytes + bytes.offset, _status);
   }

   void _copy(tDevAttributeString index, tWord address)
   {
      // The descriptor holds the address of the text, not the text, so the text must still be
      // readable during the build. Address 0 means there is none, and the attribute stays as it
      // was.
      auto const* const text = reinterpret_cast<char const*>(uptr{_get(address)});
      if (text && _status.succeeded()) _device.setString(index, text, _status);
   }

   // The descriptor uses the old bus numbering, while the attributes hold the new one.
   // _readBusPart still switches on the old number.
   void _copyBusType(tDevAttributeEnumerated index, tWord member)
   {
      _device._setInternal(index, tDevice::translateOldBusTypeToNewBusType(_get(member), _status), _status);
   }

   void _readIdentity()
   {
      _copyBusType(kDevBusType, kBusType);
      _copy(kDevActualVendorNumber, kVendor);
      _copy(kDevActualProductNumber, kProduct);
      _copy(kDevSubsystemVendorNumber, nPCI::kSubsystemVendor);
      _copy(kDevSubsystemProductNumber, nPCI::kSubsystemProduct);
      _copy(kDevClass, kDeviceClass);
      _copyBusType(kDevBridgeType, kBridgeType);
      _copy(kDevZantRetry, kRetry);
   }

   tSSVector<tDevSignal> _readSignals(tSignalList const& list) const
   {
      // The count comes from outside and is capped by the room in the layout: with a capacity of
      // 4, a count of 9 reads 4 entries.
      u32 const count = std::min(_get(list.count), list.capacity);
      tSSVector<tDevSignal> signals(count);
      for (u32 i = 0; i < count; ++i) {
         // This compares the whole flag word, so an entry with a further flag beside kSpecified
         // counts as assigned.
         bool const specified = _get(list.flags[i]) == nSignalFlag::kSpecified;
         signals.push_back({specified ? kSignalSpecified : kSignalAssigned, _get(list.numbers[i])});
      }
      // If there was no memory, the list goes back marked as failed, and _store reports it.
      return signals;
   }

   tSSVector<tDevSignal> _readInterrupts() const
   {
      tSSVector<tDevSignal> signals = _readSignals(kInterrupts);
      // The flag on the first entry moves the number to a field of its own. That one number then
      // replaces the number of every signal in the list, while their kinds stay.
      if (_firstInterruptHas(nSignalFlag::kWideNumber))
         for (tDevSignal& signal : signals) signal.number = _get(kWideInterruptNumber);
      return signals;
   }

   tSSVector<tDevAddress> _readRanges(tRangeList const& list) const
   {
      u32 const count = std::min(_get(list.count), list.capacity);
      tSSVector<tDevAddress> ranges(count);
      // The space is not given here, so it keeps the default of tDevAddress.
      for (u32 i = 0; i < count; ++i)
         ranges.push_back(
            {.offset = _descriptor.get(list.offsets[i]), .byteCount = _descriptor.get(list.byteCounts[i])});
      return ranges;
   }

   void _readBusPart()
   {
      switch (_get(kBusType)) {
      case kLegacyPCI: return _readPCI();
      case kLegacyPCCard: return _readPCCard();
      case kLegacyVXI: return _readVXI();
      case kLegacy1394: return _read1394();
      case kLegacyISAPlugAndPlay:
         _copy(kDevSerialNumber, nPlugAndPlay::kSerialNumber);
         return _copy(kDevFunctionNumber, nPlugAndPlay::kFunction);
      case kLegacyTulp:
         _copy(kDevBusNumber, nTulp::kBus);
         _copy(kDevSocketNumber, nTulp::kSocket);
         return _copy(kDevRevisionNumber, nTulp::kRevision);
      case kLegacyParallel:
      case kLegacyRS232: return _copy(kDevBusNumber, nPort::kBus);
      // These have nothing to add to the identity and resources already read.
      case kLegacyISA:
      case kLegacyNEC:
      case kLegacyUSB: return;
      // The identity and resources stored before an unknown code is met stay in the device.
      // _isSound is called here just for its log line.
      default: _status.set(kStatusInvalidValue); _isSound();
      }
   }

   void _readPCI()
   {
      _copy(kDevBusNumber, nPCI::kBus);
      _copy(kDevSocketNumber, nPCI::kSocket);
      _copy(kDevFunctionNumber, nPCI::kFunction);
      _copy(kDevRevisionNumber, nPCI::kRevision);

      // kEnabled is set for every PCI device, and the rest follow the descriptor: with the ELC
      // flag and a DAR present, the result is kEnabled | kELC | kDAR.
      u32 const features = nDMAFeature::kEnabled |
                           flagIf(_get(nPCI::kDMAFlags) & nPCI::kDMAFlagELC, nDMAFeature::kELC) |
                           flagIf(_get(nPCI::kDMAFlags) & nPCI::kDMAFlagELCCaching, nDMAFeature::kELCCaching) |
                           flagIf(_get(nPCI::kDARPresent), nDMAFeature::kDAR) |
                           flagIf(_firstInterruptHas(nSignalFlag::kWideNumber), nDMAFeature::kWideInterruptNumber);
      _device.set(kDevDMAFeatures, features, _status);
   }

   void _readPCCard()
   {
      _copy(kDevSocketNumber, nPCCard::kSocket);
      // Only the bits under the mask are the bus number, so the plain _copy will not do.
      _device._setAttribute32BitInternal(kDevBusNumber, _get(nPCCard::kBus) & nPCCard::kBusMask, _status);

      // Unlike for PCI there is no kEnabled here, so the features can be 0.
      u32 const features = flagIf(_firstInterruptHas(nSignalFlag::kPCCardFirst), nDMAFeature::kPCCardFirst) |
                           flagIf(_firstInterruptHas(nSignalFlag::kPCCardSecond), nDMAFeature::kPCCardSecond);
      _device.set(kDevDMAFeatures, features, _status);
      _copy(kDevOSDeviceInfo, nPCCard::kDeviceInfo);
      _copy(kDevOSMemoryInfo, nPCCard::kMemoryInfo);
   }

   void _readVXI()
   {
      _copy(kDevSocketNumber, nVXI::kSocket);

      u32 const space = _get(nVXI::kRAMSpace);
      // A space number that isSpace does not know is taken as kSpaceRAM.
      tDevAddress const ram{.space = nVXI::isSpace(space) ? space : u32{kSpaceRAM},
                            .offset = _get(nVXI::kRAMOffset),
                            .byteCount = _get(nVXI::kRAMByteCount)};
      if (_store(kDevRAM, listOf(ram)))
         _store(kDevInterrupts, listOf(tDevSignal{kSignalAssigned, _get(nVXI::kInterrupt)}));
   }

   void _read1394()
   {
      _copy(kDevOSDeviceObject, n1394::kDeviceObject);
      _copy(kDevSerialNumber, n1394::kSerialNumber);
      _copy(kDevSerialNumberHigh, n1394::kSerialNumberHigh);
      _copy(kDev1394SpecNumber, n1394::kSpecNumber);
      _copy(kDev1394SpecVersion, n1394::kSpecVersion);
      _copy(kDev1394SpecSubversion, n1394::kSpecSubversion);
      _copy(kDevMaxTransferSpeed, n1394::kTransferSpeed);
      // The descriptor has a single speed, which serves as both the maximum and the current one.
      _copy(kDevCurrentTransferSpeed, n1394::kTransferSpeed);
      _copy(kDev1394BaseAddress, n1394::kBaseAddress);
      // With any other variant the bus variant is left alone.
      if (_get(n1394::kVariant) == n1394::kVariantTOLV) _device._setInternal(kDevBusVariant, kBusVariantTOLV, _status);
      _copy(kDevProductName, n1394::kProductNameAddress);
      _copy(kDevManufacturerName, n1394::kManufacturerNameAddress);
   }

   tDevice& _device;
   tDeviceOSDescriptor& _descriptor;
   tStatus& _status;
};

} // namespace

void tDevice::buildFromDeviceDescriptor(u32 osHandle, tDeviceOSDescriptor const* descriptor, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;
   if (!descriptor) return status.set(kStatusInvalidObject);

   // Set only after the checks above, so their early returns cannot leave it on. There must be no
   // return between here and the reset at the end, which runs even when the build fails.
   _building = true;
   set(kDevOSHandle, sizeof osHandle, &osHandle, status);
   // The caller may pass the device's own descriptor, and memmove allows source and target to be
   // the same bytes. Bytes outside the listed ranges keep what they held.
   for (auto const [offset, size] : kUsedBytes)
      std::memmove(_osDescriptor.bytes + offset, descriptor->bytes + offset, size);
   tDeviceBuilder{*this, _osDescriptor, status}.build();
   _building = false;
}
