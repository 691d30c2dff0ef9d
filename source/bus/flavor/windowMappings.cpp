// The views through which a flavour's windows are reached.
#include "bus/flavor/tBusWindowMapping.h"
#include "util/tField.h"

#include <qvzor/core/tBusFlavor.h>
#include <qvzor/core/tBusManager.h>
#include <qvzor/core/tDevice.h>
#include <qvzor/memory.h>
#include <qvzor/sync.h>

namespace {

constexpr u32 kKernelOwner = 1;
constexpr tField kKeyKind{.shift = 28, .bits = 4};
constexpr tField kKeyWindow{.shift = 0, .bits = 28};

constexpr u32 kConfigWindowSize = 0x10000;

enum tMappingMethod { kAtBusAddress, kByMemoryManager, kByBusManager };

tMappingMethod methodOf(tBusWindowMapping const& mapping)
{
   if (mapping.kind == kBusMappingBus || mapping.has(nWindowFlag::kPassThrough)) return kAtBusAddress;
   if (!mapping.has(nWindowFlag::kRAMBacked)) return kByBusManager;
   return isProcessView(mapping.kind) ? kByMemoryManager : kAtBusAddress;
}

void* pointerTo(u64 address) { return reinterpret_cast<void*>(uptr{address.low}); }

tMemBlockReferenceBase blockBehind(tBusWindowMapping const& mapping, i32* status)
{
   tMemBlockReferenceBase block;
   block.assignPointer(pointerTo(mapping.busAddress), status);
   return block;
}

} // namespace

u32 tBusFlavor::_getMappingOwner(tBusMappingKind kind) const
{
   return isProcessView(kind) ? _manager->_getProcessKey() : kKernelOwner;
}

u32 tBusFlavor::_getMappingKey(tBusMappingKind kind, u32 window) { return kKeyKind(kind) | kKeyWindow(window); }

tBusWindowMapping* tBusFlavor::_findWindowMapping(tBusMappingKind kind, u32 window) const
{
   return static_cast<tBusWindowMapping*>(_locateIngredient(_getMappingOwner(kind), _getMappingKey(kind, window)));
}

i32 tBusFlavor::_addWindowMapping(tBusWindowMapping& mapping)
{
   return _addIngredient(_getMappingOwner(mapping.kind), _getMappingKey(mapping.kind, mapping.window), &mapping);
}

tBusWindowMapping* tBusFlavor::_removeWindowMapping(tBusMappingKind kind, u32 window)
{
   return static_cast<tBusWindowMapping*>(_removeIngredient(_getMappingOwner(kind), _getMappingKey(kind, window)));
}

i32 tBusFlavor::_mapWindow(tBusMappingKind kind, u32 window)
{
   if (window >= _windows->total()) return kStatusInvalidValue;

   u32 const word = _windows->words[window];
   if (windowKindOf(word) == kWindowNone) return isProcessView(kind) ? kStatusInvalidValue : kStatusSuccess;

   void* const storage = _busAllocateZeroed(sizeof(tBusWindowMapping));
   if (!storage) return kStatusMemoryFull;

   auto* const mapping = ::new (storage) tBusWindowMapping{.kind = kind, .window = window, .word = word};
   tStatus status;
   status.set(_locateWindow(*mapping));
   if (status.succeeded()) status.set(_makeView(*mapping));
   if (status.succeeded()) status.set(_addWindowMapping(*mapping));
   if (status.failed()) _destroyMapping(mapping);
   return status.code();
}

i32 tBusFlavor::_locateWindow(tBusWindowMapping& mapping) const
{
   tWindowKind const kind = windowKindOf(mapping.word);
   if (kind == kWindowConfig) {
      mapping.byteCount = kConfigWindowSize;
      if (!mapping.ownsRAM()) return kStatusSuccess;

      mapping.busAddress = reinterpret_cast<uptr>(_memNew(kConfigWindowSize, kMemZeroFill | kMemNonPaged));
      return mapping.busAddress != 0 ? kStatusSuccess : kStatusMemoryFull;
   }
   if (kind != kWindowIO && kind != kWindowMemory) return kStatusNotPossible;

   // Later views follow the bus view: a client may have changed the device's lists since, and asking the device
   // would take its lock under the soup's.
   if (tBusWindowMapping const* const busView = _findWindowMapping(kBusMappingBus, mapping.window)) {
      mapping.busAddress = busView->busAddress;
      mapping.byteCount = busView->byteCount;
      return kStatusSuccess;
   }

   tStatus status;
   tSSVector<tDevAddress> const ranges = _device->get(mapping.isMemory() ? kDevMemorySpace : kDevIOSpace, status);
   u32 const occurrence = _windows->occurrences[mapping.window];
   if (status.failed()) return status.code();
   if (occurrence >= ranges.size()) return kStatusNotPossible;

   mapping.busAddress = ranges[occurrence].offset;
   mapping.byteCount = ranges[occurrence].byteCount;
   return kStatusSuccess;
}

i32 tBusFlavor::_makeView(tBusWindowMapping& mapping) const
{
   tStatus status;
   u64 address = mapping.busAddress;
   switch (methodOf(mapping)) {
   case kAtBusAddress: break;
   case kByMemoryManager:
      address =
         reinterpret_cast<uptr>(blockBehind(mapping, status).mapMemoryToUserMode(mapping.byteCount.low, 0, status));
      break;
   case kByBusManager:
      status.set(_manager->mapDeviceMemory(_device, address, mapping.busAddress, mapping.byteCount,
                                           isProcessView(mapping.kind), mapping.isMemory()));
      if (status.failed() && mapping.has(nWindowFlag::kOptional) && !isProcessView(mapping.kind)) return kStatusSuccess;
      break;
   }
   if (status.succeeded()) {
      mapping.mappedAddress = address;
      mapping.mappedSize = mapping.byteCount;
   }
   return status.code();
}

void tBusFlavor::_unmapWindow(tBusMappingKind kind, u32 window)
{
   if (tBusWindowMapping* const mapping = _removeWindowMapping(kind, window)) _destroyMapping(mapping);
}

bool tBusFlavor::_isWindowMapped(tBusWindowMapping const& mapping)
{
   return mapping.mappedAddress != mapping.busAddress && mapping.mappedSize != 0;
}

void tBusFlavor::_destroyMapping(tBusWindowMapping* mapping) const
{
   tMappingMethod const method = methodOf(*mapping);
   if (method == kByMemoryManager && mapping->mappedSize != 0) {
      // The memory manager keeps a record even of a view that lies at the block's own address.
      void* view = pointerTo(mapping->mappedAddress);
      blockBehind(*mapping, nullptr).unmapMemoryFromUserMode(view, nullptr);
   } else if (method == kByBusManager && _isWindowMapped(*mapping)) {
      _manager->unmapDeviceMemory(mapping->mappedAddress, mapping->busAddress, mapping->byteCount,
                                  isProcessView(mapping->kind), mapping->isMemory());
   }
   if (mapping->ownsRAM()) _memDelete(pointerTo(mapping->busAddress));
   _busFree(mapping);
}

i32 tBusFlavor::_mapAllWindows(tBusMappingKind kind)
{
   for (u32 window = 0; window < _windows->total(); ++window) {
      if (i32 const result = _mapWindow(kind, window)) {
         _unmapAllWindows(kind);
         return result;
      }
   }
   return kStatusSuccess;
}

void tBusFlavor::_unmapAllWindows(tBusMappingKind kind)
{
   for (u32 window = 0; window < _windows->total(); ++window) _unmapWindow(kind, window);
}

tBusWindowMapping* tBusFlavor::_acquireView(tBusMappingKind kind, u32 window, i32* callerStatus)
{
   tStatus status{callerStatus};
   tScopedLock held{_soupLock};
   if (isProcessView(kind) && !_findWindowMapping(kind, window)) status.set(_mapWindow(kind, window));

   tBusWindowMapping* const view = _findWindowMapping(kind, window);
   if (!view || view->mappedSize == 0) return status.set(kStatusNotPresent, nullptr);

   if (isProcessView(kind)) ++view->reservationCount;
   return view;
}

void tBusFlavor::_releaseView(tBusMappingKind kind, u32 window)
{
   if (!isProcessView(kind)) return;

   tScopedLock held{_soupLock};
   tBusWindowMapping* const view = _findWindowMapping(kind, window);
   if (view && --view->reservationCount == 0) _unmapWindow(kind, window);
}
