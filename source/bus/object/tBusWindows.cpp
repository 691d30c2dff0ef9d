// A bus object's window reservations and memory references.
#include "bus/object/holdings.h"
#include "bus/object/tBus.h"

#include <qvzor/core/tBusFlavor.h>
#include <qvzor/core/tBusManager.h>
#include <qvzor/sync.h>

namespace {

constexpr u32 kYes = 1;
constexpr u32 kNo = 0;

/// True for a reference that has outlived its device, and with it its mapping.
bool isDefunct(tBusMemoryReference const& reference) { return reference.bus && !reference.bus->getMasterObject(); }

} // namespace

u64* tBus::reserveWindowResources(tBusWindowType type, u32 window, u64 offset, u64 length, i32* status)
{
   return _reserveWindowResources(kNo, kYes, type, window, offset, length, status);
}

u64* tBus::_reserveWindowResources(u32 process, u32 kernel, tBusWindowType type, u32 window, u64 offset, u64 length,
                                   i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return nullptr;

   tOwned<tBusWindowResource> resource{new (_getBusManagerHeap(), kPIMMNonPaged) tBusWindowResource};
   if (!resource) return status.set(kStatusMemoryFull, nullptr);

   if (type & kBusWindowFlagProcessView) kernel = kNo;
   auto const plainType = tBusWindowType(type & ~(kBusWindowFlagProcessView | kBusWindowFlagReserved));

   tScopedLock held{sBusManager->_getLock()};
   resource->mapping = _flavor->mapWindow(kYes, process, kernel, plainType, window, offset, length, status);
   if (!resource->mapping) return nullptr;

   resource->handle = *resource->mapping;
   addHolding(_holdings.windows, resource.get());
   return &resource.release()->handle;
}

void tBus::relinquishWindowResources(u64*& window, i32* callerStatus)
{
   if (!window) return;

   tStatus status{callerStatus};
   tScopedLock held{sBusManager->_getLock()};
   tOwned<tBusWindowResource> const resource{takeHolding(_holdings.windows, window)};
   if (!resource) return status.set(kStatusInvalidObject);

   _flavor->unmapWindow(resource->mapping, status);
   window = nullptr;
}

u64 tBus::_mapWindowForProcess(tBusWindowType type, u32 window, tStatus& status)
{
   tScopedLock held{sBusManager->_getLock()};
   u64* address = _reserveWindowResources(kYes, kNo, type, window, 0, 0, status);
   sBusManager->_allocateHandle(this, address, status);
   if (status.failed()) relinquishWindowResources(address, status);
   return address ? *address : u64{};
}

tBusMemoryReference* tBus::mapMemory(u32 process, u32 kernel, tSSVector<tDevAddress> const& ranges, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return nullptr;

   tOwned<tBusMappedMemory> memory{new (_getBusManagerHeap(), kPIMMNonPaged) tBusMappedMemory};
   if (!memory) return status.set(kStatusMemoryFull, nullptr);

   tScopedLock held{sBusManager->_getLock()};
   memory->original = _flavor->mapMemory(process, kernel, ranges, status);
   if (!memory->original) return nullptr;

   memory->handle = *memory->original;
   memory->handle.identity = {u32(uptr(memory->original)), u32(uptr(&memory->handle))};
   addHolding(_holdings.memoryReferences, memory.get());
   return &memory.release()->handle;
}

void tBus::unmapMemory(tBusMemoryReference*& reference, i32* callerStatus)
{
   if (!reference) return;

   tStatus status{callerStatus};
   tScopedLock held{sBusManager->_getLock()};
   tOwned<tBusMappedMemory> const memory{takeHolding(_holdings.memoryReferences, reference)};
   if (!memory) return status.set(kStatusInvalidObject);

   _flavor->unmapMemory(memory->original, status);
   reference = nullptr;
}

/// The drivers' copies stay readable until their list is freed, but lead to no mapping any more.
void tBus::_unmapAllMemory()
{
   for (tBusMappedMemory* memory = _holdings.memoryReferences; memory; memory = memory->next) {
      if (memory->original) _flavor->unmapMemory(memory->original, nullptr);
      memory->handle.kernelReservation = memory->handle.processReservation = nullptr;
   }
}

void tBus::translateAddress(tBusMemoryReference const* reference, u64 offset, u64 length, u32& pieceCount,
                            tBusMemoryTranslation* translation, i32* callerStatus)
{
   tStatus status{callerStatus};
   u32 room = std::exchange(pieceCount, 0);
   if (status.failed()) return;
   if (!reference || reference->bus != this) return status.set(kStatusInvalidObject);

   _flavor->translateAddress(reference, offset, length, room, translation, status);
   pieceCount = room;
}

void tBus::copyMemory(tBusMemoryReference const* source, u64 sourceOffset, tBusMemoryReference const* destination,
                      u64 destinationOffset, u32 const* chunks, u32 repeatCount, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;
   if (!source || !destination) return status.set(kStatusInvalidObject);
   if (isDefunct(*source) || isDefunct(*destination)) return status.set(kStatusDefunct);

   auto const accessorOf = [](tBusMemoryReference const* reference) {
      return reference->bus ? static_cast<tBus*>(reference->bus)->_memoryAccessor : nullptr;
   };
   _flavor->copyMemory(accessorOf(source), source, sourceOffset, accessorOf(destination), destination,
                       destinationOffset, chunks, repeatCount, status);
}
