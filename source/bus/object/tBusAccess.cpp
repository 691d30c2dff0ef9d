// A bus object's address spaces, register accesses and attributes.
#include "bus/object/tBus.h"

#include <qvzor/core/tBusFlavor.h>
#include <qvzor/core/tBusManager.h>
#include <qvzor/sync.h>

iBusAccessor* tBus::_accessorFor(tBusWindowType kind) const
{
   switch (kind) {
   case kBusWindowConfig: return _configAccessor;
   case kBusWindowMemory: return _memoryAccessor;
   case kBusWindowIO: return _ioAccessor;
   default: return nullptr;
   }
}

void* tBus::createAddressSpace(tBusWindowType type, u32 window, u32 offset, i32* status)
{
   return createAddressSpace(type, window, u64{offset}, status);
}

void* tBus::createAddressSpace(tBusWindowType type, u32 window, u64 offset, i32* callerStatus)
{
   tStatus status{callerStatus};
   u64 const base = get(kBusAttributeWindowKernelAddress, type, window, status);
   u64 const size = get(kBusAttributeWindowSize, type, window, status);
   iBusAccessor* const accessor = _accessorFor(_flavor->get(type, window, status));
   if (status.failed()) return nullptr;
   if (!accessor) return status.set(kStatusNotAvailable, nullptr);

   tOwned<tBusAddressSpace> space{new (_getBusManagerHeap(), kPIMMNonPaged) tBusAddressSpace{
      .accessor = accessor, .start = base + offset, .end = base + size}};
   if (!space) return status.set(kStatusMemoryFull, nullptr);

   tScopedLock held{*_busLock};
   space->handle = _spaces->allocate(space.get(), status);
   return status.succeeded() ? space.release() : nullptr;
}

void tBus::destroyAddressSpace(void*& space)
{
   void* const record = std::exchange(space, nullptr);
   if (!record) return;

   // The record may be freed or another bus object's, so the handle in it is not to be trusted.
   tScopedLock held{*_busLock};
   for (u32 handle = _spaces->firstHandle(); handle != kNoHandle; handle = _spaces->nextHandle(handle)) {
      if (_spaces->lookup(handle) != record) continue;

      _spaces->free(handle);
      return _busFree(record);
   }
}

i32 tBus::getAndClearStatus(void* space)
{
   tBusAddressSpace& record = _spaceOf(space);
   if (record.accessor) record.accessor->_clearStatus();
   return std::exchange(record.status, kStatusSuccess);
}

template <typename T>
T tBus::_read(void* space, u64 offset, tBusTransferMode mode)
{
   tBusAddressSpace& record = _spaceOf(space);
   u64 const address = record.start + offset;
   if constexpr (sizeof(T) == 1) return record.accessor->read8(address, mode, record.status);
   if constexpr (sizeof(T) == 2) return record.accessor->read16(address, mode, record.status);
   if constexpr (sizeof(T) == 4) return record.accessor->read32(address, mode, record.status);
   if constexpr (sizeof(T) == 8) return record.accessor->read64(address, mode, record.status);
}

template <typename T>
void tBus::_write(void* space, u64 offset, auto value, tBusTransferMode mode)
{
   tBusAddressSpace& record = _spaceOf(space);
   u64 const address = record.start + offset;
   if constexpr (sizeof(T) == 1) record.accessor->write8(address, value, mode, record.status);
   if constexpr (sizeof(T) == 2) record.accessor->write16(address, value, mode, record.status);
   if constexpr (sizeof(T) == 4) record.accessor->write32(address, value, mode, record.status);
   if constexpr (sizeof(T) == 8) record.accessor->write64(address, value, mode, record.status);
}

u8 tBus::read8(void* space, u32 offset, tBusTransferMode mode) { return _read<u8>(space, offset, mode); }
u8 tBus::read8(void* space, u64 offset, tBusTransferMode mode) { return _read<u8>(space, offset, mode); }
u16 tBus::read16(void* space, u32 offset, tBusTransferMode mode) { return _read<u16>(space, offset, mode); }
u16 tBus::read16(void* space, u64 offset, tBusTransferMode mode) { return _read<u16>(space, offset, mode); }
u32 tBus::read32(void* space, u32 offset, tBusTransferMode mode) { return _read<u32>(space, offset, mode); }
u32 tBus::read32(void* space, u64 offset, tBusTransferMode mode) { return _read<u32>(space, offset, mode); }
u64 tBus::read64(void* space, u64 offset, tBusTransferMode mode) { return _read<u64>(space, offset, mode); }
void tBus::write8(void* space, u32 offset, u32 value, tBusTransferMode mode) { _write<u8>(space, offset, value, mode); }
void tBus::write8(void* space, u64 offset, u32 value, tBusTransferMode mode) { _write<u8>(space, offset, value, mode); }

void tBus::write16(void* space, u32 offset, u32 value, tBusTransferMode mode)
{
   _write<u16>(space, offset, value, mode);
}

void tBus::write16(void* space, u64 offset, u32 value, tBusTransferMode mode)
{
   _write<u16>(space, offset, value, mode);
}

void tBus::write32(void* space, u32 offset, u32 value, tBusTransferMode mode)
{
   _write<u32>(space, offset, value, mode);
}

void tBus::write32(void* space, u64 offset, u32 value, tBusTransferMode mode)
{
   _write<u32>(space, offset, value, mode);
}

void tBus::write64(void* space, u64 offset, u64 value, tBusTransferMode mode)
{
   _write<u64>(space, offset, value, mode);
}

u32 tBus::get(tBusAttribute32Bit attribute, i32* status) { return get(attribute, 0, status); }

u32 tBus::get(tBusAttribute32Bit attribute, u32 index, i32* callerStatus)
{
   tStatus status{callerStatus};
   return status.failed() ? 0 : _flavor->get(attribute, index, status);
}

tDevEnumeratedAttributes tBus::get(tBusAttributeEnumerated attribute, u32 index, i32* callerStatus)
{
   tStatus status{callerStatus};
   return status.failed() ? kCodeUnknown : _flavor->get(attribute, index, status);
}

u64 tBus::get(tBusAttribute64Bit attribute, tBusWindowType type, uptr window, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return {};

   if (attribute == kBusAttributeSpaceStart || attribute == kBusAttributeSpaceSize) {
      tBusAddressSpace const& space = _spaceOf(reinterpret_cast<void*>(window));
      return attribute == kBusAttributeSpaceStart ? space.start : u64{space.end - space.start};
   }
   if (attribute == kBusAttributeWindowProcessAddress) return _mapWindowForProcess(type, u32(window), status);
   return _flavor->get(attribute, type, u32(window), status);
}

void tBus::get(u32 offset, u8* buffer, u32& size, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;

   tScopedLock held{*_busLock};
   status.set(_flavor->getFirmwareData(offset, buffer, size));
}

void tBus::flush(i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.succeeded()) status.set(_flavor->flush());
}

void tBus::_get(u32 key, u32& size, void* data, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.succeeded()) status.set(_flavor->get(key, size, data));
}

void tBus::_set(u32 key, u32 size, void* data, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.succeeded()) status.set(_flavor->set(key, size, data));
}
