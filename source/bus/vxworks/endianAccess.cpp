// The bus manager's register accesses of a stated byte order.
#include <qvzor/core/tBusManager.h>

#include <qvzor/byteOrder.h>

#include <vx/io.h>

namespace {

/// Where pointers are wider than bus addresses, what lies beyond the bus is ordinary memory.
bool isOnBus(void const volatile* location) { return uptr(location) == u32(uptr(location)); }

template <typename T>
T load(T const volatile* location)
{
   nVx::ioBarrier();
   if (!isOnBus(location)) return inByteOrder<std::endian::little, T>(*location);

   u32 const address = u32(uptr(location));
   if constexpr (sizeof(T) == 1) return nVx::registerRead8(address);
   if constexpr (sizeof(T) == 2) return nVx::registerRead16(address);
   if constexpr (sizeof(T) == 4) return nVx::registerRead32(address);
}

template <typename T>
void store(T volatile* location, T value)
{
   if (isOnBus(location)) {
      u32 const address = u32(uptr(location));
      if constexpr (sizeof(T) == 1) nVx::registerWrite8(address, value);
      if constexpr (sizeof(T) == 2) nVx::registerWrite16(address, value);
      if constexpr (sizeof(T) == 4) nVx::registerWrite32(address, value);
   } else {
      *location = inByteOrder<std::endian::little>(value);
   }
   nVx::ioBarrier();
}

} // namespace

// The platform's accesses are little-endian.

u8 tBusManager::readLittleEndian8(u8 const volatile* location) { return load(location); }
u16 tBusManager::readLittleEndian16(u16 const volatile* location) { return load(location); }
u32 tBusManager::readLittleEndian32(u32 const volatile* location) { return load(location); }

u8 tBusManager::readBigEndian8(u8 const volatile* location) { return load(location); }
u16 tBusManager::readBigEndian16(u16 const volatile* location) { return swapBytes(load(location)); }
u32 tBusManager::readBigEndian32(u32 const volatile* location) { return swapBytes(load(location)); }

void tBusManager::writeLittleEndian8(u8 volatile* location, u32 value) { store(location, u8(value)); }
void tBusManager::writeLittleEndian16(u16 volatile* location, u32 value) { store(location, u16(value)); }
void tBusManager::writeLittleEndian32(u32 volatile* location, u32 value) { store(location, value); }

void tBusManager::writeBigEndian8(u8 volatile* location, u32 value) { store(location, u8(value)); }
void tBusManager::writeBigEndian16(u16 volatile* location, u32 value) { store(location, swapBytes(u16(value))); }
void tBusManager::writeBigEndian32(u32 volatile* location, u32 value) { store(location, swapBytes(value)); }
