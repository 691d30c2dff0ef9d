#pragma once

#include <qvzor/types.h>

/// A run of bits in a 32-bit word, so that a register's field is described once and then read and written by name.
struct tField {
   u32 shift;
   u32 bits;

   /// The largest value that the field holds.
   constexpr u32 limit() const { return bits >= 32 ? 0xFFFFFFFF : (u32{1} << bits) - 1; }
   constexpr u32 mask() const { return limit() << shift; }

   /// The field's value in `word`.
   constexpr u32 of(u32 word) const { return (word >> shift) & limit(); }

   /// A word that holds only `value`, in this field.
   constexpr u32 operator()(u32 value) const { return (value & limit()) << shift; }

   /// `word` with this field replaced by `value`.
   constexpr u32 replace(u32 word, u32 value) const { return (word & ~mask()) | (*this)(value); }
};
