#pragma once

#include <qvzor/byteOrder.h>
#include <qvzor/types.h>

/// The record in which the operating-system layer and the module describe a device to each other. It is big-endian,
/// and its fields overlap and are not aligned, so each is reached through a `tMember`.
struct tDeviceOSDescriptor {
   static constexpr u32 kSize = 712;

   /// A number at a fixed offset, or the first of an array of them.
   template <typename T>
   struct tMember {
      u32 offset;

      constexpr tMember operator[](u32 index) const { return {offset + index * u32{sizeof(T)}}; }
   };

   template <typename T>
   T get(tMember<T> field) const
   {
      return loadBigEndian<T>(bytes + field.offset);
   }

   /// Stores as much of `value` as the field holds.
   template <typename T>
   void set(tMember<T> field, std::uint64_t value)
   {
      storeBigEndian<T>(bytes + field.offset, T(value));
   }

   u8 bytes[kSize] = {};
};
