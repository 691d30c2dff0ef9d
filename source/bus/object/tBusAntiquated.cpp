#include "bus/object/tBusAntiquated.h"

namespace {

/// Calls `access` with the register's address as a pointer, and leaves the outcome in the space.
template <typename T, typename tAccess>
void atPointer(tBusAddressSpace& space, u64 offset, tAccess access)
{
   u64 const address = space.start + offset;
   if (address.high != 0) {
      space.status = kStatusBadOffset;
      return;
   }

   space.accessor->_clearStatus();
   access(*space.accessor, reinterpret_cast<T const*>(uptr{address.low}));
   space.status = space.accessor->_getStatus();
}

void refuse(i32* status) { tStatus{status}.set(kStatusNotSupported); }

} // namespace

tBusAntiquated::~tBusAntiquated()
{
   // Not left to the base's destructor, in which the reads and writes would no longer be these.
   _markDefunct();
   _tearDown();
}

template <typename T>
T tBusAntiquated::_read(void* space, u64 offset, tBusTransferMode mode)
{
   T value = 0;
   atPointer<T>(_spaceOf(space), offset, [&](iDeviceAccessor& accessor, T const* address) {
      if constexpr (sizeof(T) == 1) value = accessor.read8(address, mode);
      if constexpr (sizeof(T) == 2) value = accessor.read16(address, mode);
      if constexpr (sizeof(T) == 4) value = accessor.read32(address, mode);
   });
   return value;
}

template <typename T>
void tBusAntiquated::_write(void* space, u64 offset, u32 value, tBusTransferMode mode)
{
   atPointer<T>(_spaceOf(space), offset, [&](iDeviceAccessor& accessor, T const* address) {
      if constexpr (sizeof(T) == 1) accessor.write8(address, value, mode);
      if constexpr (sizeof(T) == 2) accessor.write16(address, value, mode);
      if constexpr (sizeof(T) == 4) accessor.write32(address, value, mode);
   });
}

u8 tBusAntiquated::read8(void* space, u32 offset, tBusTransferMode mode) { return _read<u8>(space, offset, mode); }
u8 tBusAntiquated::read8(void* space, u64 offset, tBusTransferMode mode) { return _read<u8>(space, offset, mode); }
u16 tBusAntiquated::read16(void* space, u32 offset, tBusTransferMode mode) { return _read<u16>(space, offset, mode); }
u16 tBusAntiquated::read16(void* space, u64 offset, tBusTransferMode mode) { return _read<u16>(space, offset, mode); }
u32 tBusAntiquated::read32(void* space, u32 offset, tBusTransferMode mode) { return _read<u32>(space, offset, mode); }
u32 tBusAntiquated::read32(void* space, u64 offset, tBusTransferMode mode) { return _read<u32>(space, offset, mode); }
u64 tBusAntiquated::read64(void* space, u64 offset, tBusTransferMode mode) { return _read<u32>(space, offset, mode); }

void tBusAntiquated::write8(void* space, u32 offset, u32 value, tBusTransferMode mode)
{
   _write<u8>(space, offset, value, mode);
}

void tBusAntiquated::write8(void* space, u64 offset, u32 value, tBusTransferMode mode)
{
   _write<u8>(space, offset, value, mode);
}

void tBusAntiquated::write16(void* space, u32 offset, u32 value, tBusTransferMode mode)
{
   _write<u16>(space, offset, value, mode);
}

void tBusAntiquated::write16(void* space, u64 offset, u32 value, tBusTransferMode mode)
{
   _write<u16>(space, offset, value, mode);
}

void tBusAntiquated::write32(void* space, u32 offset, u32 value, tBusTransferMode mode)
{
   _write<u32>(space, offset, value, mode);
}

void tBusAntiquated::write32(void* space, u64 offset, u32 value, tBusTransferMode mode)
{
   _write<u32>(space, offset, value, mode);
}

void tBusAntiquated::write64(void* space, u64 offset, u64 value, tBusTransferMode mode)
{
   _write<u32>(space, offset, value.low, mode);
}

void tBusAntiquated::copyMemory(tBusMemoryReference const*, u64, tBusMemoryReference const*, u64, u32 const*, u32,
                                i32* status)
{
   refuse(status);
}

void tBusAntiquated::translateAddress(tBusMemoryReference const*, u64, u64, u32& pieceCount, tBusMemoryTranslation*,
                                      i32* status)
{
   pieceCount = 0;
   refuse(status);
}

void tBusAntiquated::unmapMemory(tBusMemoryReference*&, i32* status) { refuse(status); }

tBusMemoryReference* tBusAntiquated::mapMemory(u32, u32, tSSVector<tDevAddress> const&, i32* status)
{
   refuse(status);
   return nullptr;
}
