// How the PCI flavour reads the capability list of the PCI Express board that has the bus-interface chip.
#include "bus/flavor/pollHardware.h"
#include "bus/flavor/tBusFlavorPCI.h"

#include <qvzor/core/tDevice.h>

namespace {

using iAccessor = tBusInterfaceCapabilities::iAccessor;
using tRegisters = tBusInterfaceCapabilities::tAccessorMemoryMappedSimple;
using tGeographicRegister = tBusInterfaceCapabilities::tGeographicRegister;

/// Counted over all windows: base-address register 0.
constexpr u32 kChipWindowOccurrence = 2;

namespace nChipRegister {
constexpr u32 kSignature = 0x00;
constexpr u32 kVersion = 0x08;
constexpr u32 kFeatures = 0x18;
constexpr u32 kLoadState = 0x58;
constexpr u32 kPortWindow = 0xC0;
constexpr u32 kPortPage = 0xE0;
} // namespace nChipRegister

constexpr u32 kExpectedSignature = 0xC0107AD0;
constexpr u32 kExpectedVersion = 2;
constexpr tField kStoreFeatures{.shift = 24, .bits = 8};

constexpr tField kLoadPhase{.shift = 0, .bits = 2};
constexpr u32 kLoading = 0;
constexpr u32 kLoaded = 2;
constexpr u32 kLoadTimeoutMs = 20000;

constexpr tField kPortSizeExponent{.shift = 0, .bits = 5};
constexpr u32 kPortEnable = 0x80;
constexpr u32 kPortOffsetMask = ~u32{0xFF};
constexpr u32 kSmallestPort = 256;

/// The configuration store holds two lists; a selector word says which one is in force.
namespace nStore {
constexpr u32 kSelectorPointer = 0x0C;
constexpr u32 kFirstListPointer = 0x10;
constexpr u32 kSecondListPointer = 0x14;
constexpr u32 kSelectSecond = 0x1;
} // namespace nStore

/// Geographic addresses that a board reads outside a chassis.
constexpr u8 kNoSlotLow = 0;
constexpr u8 kNoSlotHigh = 31;

/// 0 once the chip has loaded its configuration store, or a warning.
i32 awaitStore(iAccessor& chip, i32* status)
{
   if (chip.read32(nChipRegister::kSignature) != kExpectedSignature) return kWarningHardwareFault;
   if (chip.read32(nChipRegister::kVersion) != kExpectedVersion) return kWarningNotPossible;

   u32 phase = kLoading;
   pollHardware(kLoadTimeoutMs, status, [&] {
      phase = kLoadPhase.of(chip.read32(nChipRegister::kLoadState));
      return phase != kLoading;
   });
   if (phase != kLoaded) return kWarningHardwareFault;
   return kStoreFeatures.of(chip.read32(nChipRegister::kFeatures)) != 0 ? kStatusSuccess : kWarningNotPossible;
}

/// The address of the list in force, or 0 when the store does not lead to one.
u32 findList(iAccessor& store)
{
   auto const pointerAt = [&](u32 address) {
      u32 const pointer = store.read32(address);
      return pointer % sizeof(u32) == 0 ? pointer : 0;
   };

   u32 const selector = pointerAt(nStore::kSelectorPointer);
   if (selector == 0) return 0;
   return pointerAt(store.read32(selector) & nStore::kSelectSecond ? nStore::kSecondListPointer
                                                                   : nStore::kFirstListPointer);
}

/// Reads the list through the port, which is left as it was found.
tGeographicRegister readStore(iAccessor& chip, tBusInterfaceCapabilities& record, tStatus& status)
{
   u32 const page = chip.read32(nChipRegister::kPortPage);
   u32 const port = chip.read32(nChipRegister::kPortWindow);
   u32 const portOffset = port & kPortOffsetMask;
   u32 const portSize = u32{1} << kPortSizeExponent.of(port);
   if (portOffset == 0 || portSize < kSmallestPort) return status.set(kWarningHardwareFault, tGeographicRegister{});

   chip.write32(nChipRegister::kPortWindow, port | kPortEnable);
   tBusInterfaceCapabilities::tAccessorWobrelConfigPort store{chip, portOffset, portSize, nChipRegister::kPortPage};
   u32 const list = findList(store);
   if (list == 0) status.set(kWarningHardwareFault);
   tGeographicRegister const slot = record.readList(store, list, *status);

   chip.write32(nChipRegister::kPortPage, page);
   chip.write32(nChipRegister::kPortWindow, port);
   return slot;
}

} // namespace

void tBusFlavorPCI::_discoverBusInterfaceCapabilities(iBusAccessor* memory, i32* callerStatus)
{
   tStatus status{callerStatus};
   u32 const address = get(kBusAttributeWindowKernelAddress, kBusWindowAll, kChipWindowOccurrence, status).low;
   u32 const size = get(kBusAttributeWindowSize, kBusWindowAll, kChipWindowOccurrence, status).low;
   if (!memory) status.set(kStatusMemoryFull);
   if (status.failed()) return;
   if (address == 0) return status.set(kWarningHardwareFault);

   // Any warning ends the discovery, so one that the caller brings must stay out of it.
   tStatus own;
   tRegisters chip{*memory, address, size, kBusTransferRegisterRead, *own};
   own.set(awaitStore(chip, own));
   if (own.code() == kStatusSuccess) {
      // The other spaces lie behind a DMA-controller chip, which this board lacks.
      tGeographicRegister const slot = readStore(chip, _capabilities, own);
      tRegisters inChip{*memory, address, size, kBusTransferDataRead, *own};
      if (slot.space == tGeographicRegister::kChip)
         _capabilities.readGeographicAddress(slot, inChip, slot.offset, *own);
      else if (slot.space != tGeographicRegister::kNone)
         own.set(kStatusNotPossible);
      _applyBusInterfaceCapabilities();
   }
   status.set(own.code());
}

void tBusFlavorPCI::_applyBusInterfaceCapabilities()
{
   u8 const slot = _capabilities.geographicAddress;
   if (_device->get(kDevSlotNumber) == kDevNumberUnknown && slot != kNoSlotLow && slot != kNoSlotHigh)
      _device->_setAttribute32BitInternal(kDevSlotNumber, slot, nullptr);

   u64 const serialNumber = _capabilities.serialNumber;
   if (_device->get(kDevSerialNumberHigh) == 0 && _device->get(kDevSerialNumber) == 0 && serialNumber != 0) {
      _device->_setAttribute32BitInternal(kDevSerialNumber, serialNumber.low, nullptr);
      _device->_setAttribute32BitInternal(kDevSerialNumberHigh, serialNumber.high, nullptr);
   }
}
