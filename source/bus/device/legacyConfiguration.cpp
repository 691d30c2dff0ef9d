// A device as older clients and the operating system know it: by a bus number and a descriptor.
#include "bus/device/deviceServices.h"
#include "bus/device/osDescriptorLayout.h"

#include <qvzor/core/tLock.h>
#include <qvzor/sync.h>

#include <algorithm>

using namespace nOSDescriptor;

namespace {

struct tLegacyBusType {
   tLegacyBus number;
   tDevEnumeratedAttributes code;
};

constexpr tLegacyBusType kLegacyBusTypes[] = {
   {kLegacyUnknown, kCodeUnknown},
   {kLegacyPCI, kBusTypePCI},
   {kLegacyISAPlugAndPlay, kBusTypeISAPlugAndPlay},
   {kLegacyISA, kBusTypeISA},
   {kLegacyPCCard, kBusTypePCCard},
   {kLegacyParallel, kBusTypeParallel},
   {kLegacyRS232, kBusTypeRS232},
   {kLegacyVXI, kBusTypeVXI},
   {kLegacyNEC, kBusTypeNEC},
   {kLegacyUSB, kBusTypeUSB},
   {kLegacy1394, kBusType1394},
   {kLegacyHost, kBusTypeHost},
   {kLegacyTulp, kBusTypeTulp},
   {kLegacyChassisModule, kBusTypeChassisModule},
};

/// A list is cut to what the descriptor has room for.
void put(tDeviceOSDescriptor& descriptor, tSignalList const& list, tSSVector<tDevSignal> const& signals)
{
   u32 const count = std::min(signals.size(), list.capacity);
   descriptor.set(list.count, count);
   for (u32 i = 0; i < count; ++i) {
      descriptor.set(list.numbers[i], signals[i].number);
      descriptor.set(list.flags[i], signals[i].kind == kSignalSpecified ? nSignalFlag::kSpecified : 0);
   }
}

void put(tDeviceOSDescriptor& descriptor, tRangeList const& list, tSSVector<tDevAddress> const& ranges)
{
   u32 const count = std::min(ranges.size(), list.capacity);
   descriptor.set(list.count, count);
   for (u32 i = 0; i < count; ++i) {
      descriptor.set(list.offsets[i], ranges[i].offset);
      descriptor.set(list.byteCounts[i], ranges[i].byteCount);
   }
}

void putVXI(tDeviceOSDescriptor& descriptor, tDevice& device, tStatus& status)
{
   descriptor.set(nVXI::kSocket, device.get(kDevSocketNumber));

   if (auto const ram = device.get(kDevRAM, status); !ram.empty()) {
      descriptor.set(nVXI::kRAMOffset, ram.front().offset);
      descriptor.set(nVXI::kRAMByteCount, ram.front().byteCount);
      if (nVXI::isSpace(ram.front().space)) descriptor.set(nVXI::kRAMSpace, ram.front().space);
   }
   if (auto const interrupts = device.get(kDevInterrupts, status); !interrupts.empty())
      descriptor.set(nVXI::kInterrupt, interrupts.front().number);
}

void putBusPart(tDeviceOSDescriptor& descriptor, tDevice& device, tStatus& status)
{
   auto const copy = [&](auto member, tDevAttribute32Bit index) { descriptor.set(member, device.get(index)); };

   switch (tDevEnumeratedAttributes const busType = device.get(kDevBusType)) {
   case kBusTypePCI:
      copy(nPCI::kBus, kDevBusNumber);
      copy(nPCI::kSocket, kDevSocketNumber);
      copy(nPCI::kFunction, kDevFunctionNumber);
      copy(nPCI::kRevision, kDevRevisionNumber);
      break;
   case kBusTypeTulp:
      copy(nTulp::kBus, kDevBusNumber);
      copy(nTulp::kSocket, kDevSocketNumber);
      copy(nTulp::kRevision, kDevRevisionNumber);
      break;
   case kBusTypeUSB:
   case kBusType1394: copy(n1394::kSerialNumber, kDevSerialNumber); break;
   case kBusTypeISAPlugAndPlay: copy(nPlugAndPlay::kSerialNumber, kDevSerialNumber); break;
   case kBusTypePCCard: copy(nPCCard::kLocation, kDevSocketNumber); break;
   case kBusTypeVXI: putVXI(descriptor, device, status); break;
   default:
      if (isPortType(busType)) copy(nPort::kBus, kDevBusNumber);
   }
}

} // namespace

tDevEnumeratedAttributes tDevice::translateOldBusTypeToNewBusType(u32 number, i32* status)
{
   if (!status || *status < 0) return kCodeUnknown;

   for (tLegacyBusType const& type : kLegacyBusTypes)
      if (type.number == number) return type.code;
   return tStatus{status}.set(kStatusInvalidValue, kCodeUnknown);
}

u32 tDevice::translateNewBusTypeToOldBusType(tDevEnumeratedAttributes busType, i32* status)
{
   if (!status || *status < 0) return kLegacyUnknown;

   // Older clients are told this number, but may not give it.
   if (busType == kBusTypeCardBus) return kLegacyCardBus;

   for (tLegacyBusType const& type : kLegacyBusTypes)
      if (type.code == busType) return type.number;
   return kLegacyUnknown;
}

tDeviceOSDescriptor* tDevice::_getLegacyConfiguration(i32* status)
{
   _buildLegacyConfiguration(status);
   return &_osDescriptor;
}

void tDevice::_buildLegacyConfiguration(i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;

   tScopedLock held{*_lock};
   _osDescriptor.set(kBridgeType, translateNewBusTypeToOldBusType(get(kDevBridgeType), status));
   _osDescriptor.set(kBusType, translateNewBusTypeToOldBusType(get(kDevBusType), status));
   _osDescriptor.set(kDeviceClass, get(kDevClass));
   _osDescriptor.set(kIdentifiers, get(kDevProductNumber));
   _osDescriptor.set(kSerialNumber, get(kDevSerialNumber));

   putBusPart(_osDescriptor, *this, status);
   put(_osDescriptor, kDMAChannels, get(kDevDMAChannels, status));
   put(_osDescriptor, kInterrupts, get(kDevInterrupts, status));
   put(_osDescriptor, kIORanges, get(kDevIOSpace, status));
   put(_osDescriptor, kMemoryRanges, get(kDevMemorySpace, status));
}
