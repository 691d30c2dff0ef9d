// Loads and stores of a stated byte order, at any alignment. Files, descriptors and records all go through these.
#pragma once

#include <qvzor/types.h>

#include <bit>
#include <concepts>

template <std::unsigned_integral T>
constexpr T swapBytes(T value)
{
   if constexpr (sizeof(T) == 1) return value;
   if constexpr (sizeof(T) == 2) return T(__builtin_bswap16(u16(value)));
   if constexpr (sizeof(T) == 4) return T(__builtin_bswap32(u32(value)));
   return T(__builtin_bswap64(value));
}

/// Converts between the processor's byte order and `kOrder`; it is its own inverse.
template <std::endian kOrder, std::unsigned_integral T>
constexpr T inByteOrder(T value)
{
   return kOrder == std::endian::native ? value : swapBytes(value);
}

template <std::endian kOrder, std::unsigned_integral T>
T loadInOrder(void const* source)
{
   T value;
   __builtin_memcpy(&value, source, sizeof value);
   return inByteOrder<kOrder>(value);
}

template <std::endian kOrder, std::unsigned_integral T>
void storeInOrder(void* destination, T value)
{
   value = inByteOrder<kOrder>(value);
   __builtin_memcpy(destination, &value, sizeof value);
}

template <std::unsigned_integral T>
T loadBigEndian(void const* source)
{
   return loadInOrder<std::endian::big, T>(source);
}

template <std::unsigned_integral T>
T loadLittleEndian(void const* source)
{
   return loadInOrder<std::endian::little, T>(source);
}

template <std::unsigned_integral T>
void storeBigEndian(void* destination, std::type_identity_t<T> value)
{
   storeInOrder<std::endian::big, T>(destination, value);
}

template <std::unsigned_integral T>
void storeLittleEndian(void* destination, std::type_identity_t<T> value)
{
   storeInOrder<std::endian::little, T>(destination, value);
}
