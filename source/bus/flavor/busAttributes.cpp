// The bus attributes that a flavour answers from its device, the device tree and its windows.
#include "bus/flavor/tBusWindowMapping.h"

#include <qvzor/core/tBusFlavor.h>
#include <qvzor/core/tBusManager.h>
#include <qvzor/core/tDevice.h>
#include <qvzor/core/tDeviceTree.h>

#include <cstring>

namespace {

// The resource attributes come in threes, one question each, for the lists in this order.
enum tResourceQuestion : u32 { kCount, kPositionOfNumber, kNumberAtPosition, kQuestionsPerList };
constexpr tDevAttributeSignal kResourceLists[] = {kDevInterrupts, kDevDMAChannels, kDevDMARequests};

} // namespace

u32 tBusFlavor::get(tBusAttribute32Bit attribute, u32 index, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return 0;

   if (attribute >= kBusAttributeInterruptCount && attribute <= kBusAttributeDMARequestNumber)
      return _getResourceAttribute(attribute, index, status);

   switch (attribute) {
   case kBusAttributeBusNumber: return _getLocationAttribute(kDevBusNumber, index, status);
   case kBusAttributeSocketNumber: return _getLocationAttribute(kDevSocketNumber, index, status);
   case kBusAttributeFunctionNumber: return _getLocationAttribute(kDevFunctionNumber, index, status);
   case kBusAttributeRevision: return _getLocationAttribute(kDevRevisionNumber, index, status);
   case kBusAttributeSerialNumber: return _device->get(kDevSerialNumber, status);
   case kBusAttributeDeviceHandle: return _device->get(kDevHandle, status);
   case kBusAttributeRAMOffset: return _getFirstRAMRange(status).offset.low;
   case kBusAttributeRAMSpace: return _getFirstRAMRange(status).space;
   case kBusAttributeFirmwareSize:
      if (_device->get(kDevBusType, status) == kBusTypePCI) return _getRomSizeAttribute(status);
      [[fallthrough]];
   default: return status.set(kStatusInvalidAttribute, 0);
   }
}

u64 tBusFlavor::get(tBusAttribute64Bit attribute, tBusWindowType type, u32 occurrence, i32* callerStatus)
{
   tStatus status{callerStatus};
   u32 const window = _getWindowNumber(type, occurrence, status) - 1;
   if (status.failed()) return 0;

   switch (attribute) {
   case kBusAttributeWindowBusAddress:
   case kBusAttributeWindowSize: {
      tBusWindowMapping const* const view = _findWindowMapping(kBusMappingBus, window);
      if (!view) return status.set(kStatusNotPresent, 0);
      return attribute == kBusAttributeWindowSize ? view->mappedSize : view->mappedAddress;
   }
   case kBusAttributeWindowKernelAddress: {
      tBusWindowMapping const* const view = _findWindowMapping(kBusMappingKernel, window);
      if (!view || view->mappedSize == 0) return status.set(kStatusNotPresent, 0);
      if (!liesBelow4GiB(view->mappedAddress, view->mappedSize)) return status.set(kStatusBadOffset, 0);
      return view->mappedAddress;
   }
   case kBusAttributeWindowProcessAddress: return status.set(kStatusNotPossible, 0);
   default: return status.set(kStatusInvalidAttribute, 0);
   }
}

tDevEnumeratedAttributes tBusFlavor::get(tBusAttributeEnumerated attribute, u32 index, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (attribute != kBusAttributeBusType) status.set(kStatusInvalidAttribute);

   iDevice* const device = _selectDevice(index, status);
   return device ? device->get(kDevBusType, status) : kCodeUnknown;
}

u32 tBusFlavor::_getRomSizeAttribute(i32* status) { return tStatus{status}.set(kStatusInvalidAttribute, 0); }

iDevice* tBusFlavor::_selectDevice(u32 index, i32* callerStatus) const
{
   tStatus status{callerStatus};
   if (status.failed()) return nullptr;
   if (index == 0) return _device;

   tSSVector<iDevice*> const ancestors =
      _manager->getDeviceTree()->findDeviceObjects(iDeviceTree::kFindAncestors, nullptr, _device, status);
   if (ancestors.failed()) status.set(kStatusMemoryFull);
   if (index > ancestors.size()) status.set(kStatusInvalidAttribute);
   return status.failed() ? nullptr : ancestors[index - 1];
}

u32 tBusFlavor::_getLocationAttribute(tDevAttribute32Bit attribute, u32 index, i32* status) const
{
   iDevice* const device = _selectDevice(index, status);
   return device ? device->get(attribute, status) : 0;
}

tDevAddress tBusFlavor::_getFirstRAMRange(i32* callerStatus) const
{
   tStatus status{callerStatus};
   tSSVector<tDevAddress> const ranges = _device->get(kDevRAM, status);
   if (ranges.empty()) status.set(kStatusInvalidAttribute);
   return status.failed() ? tDevAddress{} : ranges.front();
}

u32 tBusFlavor::_getResourceAttribute(tBusAttribute32Bit attribute, u32 index, i32* callerStatus) const
{
   tStatus status{callerStatus};
   u32 const ordinal = attribute - kBusAttributeInterruptCount;
   tSSVector<tDevSignal> const signals = _device->get(kResourceLists[ordinal / kQuestionsPerList], status);
   _checkPartnerDevice(status);
   if (status.failed()) return 0;

   u32 const question = ordinal % kQuestionsPerList;
   if (question == kCount) return signals.size();

   u32 position = index;
   if (question == kPositionOfNumber)
      position = u32(std::ranges::find(signals, index, &tDevSignal::number) - signals.begin()) + 1;
   if (position == 0 || position > signals.size()) return status.set(kStatusInvalidAttribute, 0);

   tDevSignal const& signal = signals[position - 1];
   if (signal.kind == kSignalSpecified) status.set(kWarningResourceSpecified);
   return question == kPositionOfNumber ? position : signal.number;
}

void tBusFlavor::_checkPartnerDevice(i32* callerStatus) const
{
   tStatus status{callerStatus};

   // Most devices have no partner, and the warning that says so is not the caller's business. A handle names a device
   // for one run alone, so the record is never one that the store has still to give.
   tStatus lookup;
   tOwned<tDevUserData> const record{_device->_getUserData(kUserDataKeyPartnerDevice, lookup)};
   if (lookup.failed()) status.set(lookup.code());
   if (!record) return;

   u32 handle = kNoDeviceHandle;
   if (record->size >= sizeof handle) std::memcpy(&handle, record->bytes(), sizeof handle);

   tDeviceTree* const tree = _manager->_getDeviceTree();
   if (!tree || !tree->_findDeviceByHandle(handle)) status.set(kStatusNotPresent);
}
