#pragma once

#include "pimm/checkedMemory.h"
#include "pimm/tFitTree.h"

#include <qvzor/memory.h>

class tPIMMheap;
struct tPIMMuserBlockNode;

/// The least size, alignment and front pad of a block, and the unit in which heaps are cut.
inline constexpr u32 kBlockUnit = 8;

/// The bytes that raise `value` to a multiple of `alignment`.
constexpr u32 paddingOf(uptr value, u32 alignment = kBlockUnit)
{
   bool const isPowerOfTwo = (alignment & (alignment - 1)) == 0;
   if (!isPowerOfTwo) [[unlikely]]
      return u32((alignment - value % alignment) % alignment);
   return u32(-value & (alignment - 1));
}

/// `size` as a multiple of the unit, in a type that cannot wrap.
constexpr std::uint64_t roundedToUnit(u32 size) { return std::uint64_t{size} + paddingOf(size); }

/// The header of a block, kept apart from the block's memory, which is laid out as
///
///     | front pad, ending in the handle and a spare word | `size` bytes of data | tail slack |
///
/// A free block has the least front pad and no slack. External memory is nothing but data.
class tPIMMblock : public tFitNode {
public:
   enum tKind : u8 { kHeapBlock = 1, kExternal = 2, kSlot = 4 };

   static constexpr u32 kLargestFrontPad = 0xFFF8;
   static constexpr u32 kLargestTailSlack = 0xFFFF;

   /// The word that stands a unit before the data. The front pad is poisoned, so the sanitizer is kept away.
   [[gnu::no_sanitize_address]] static u32 _readHandleWord(void const* data)
   {
      return *reinterpret_cast<u32 const*>(static_cast<u8 const*>(data) - kBlockUnit);
   }

   [[gnu::no_sanitize_address]] static void _writeHandleWord(void* data, u32 word)
   {
      *reinterpret_cast<u32*>(static_cast<u8*>(data) - kBlockUnit) = word;
   }

   u8* pointer() const { return pageLockedData ? pageLockedData : data; }
   u8* start() const { return data - frontPad; }
   u32 length() const { return frontPad + size + tailSlack; }

   /// How far the data would have to move up to be aligned.
   u32 gapFor(u32 alignment) const { return paddingOf(uptr(data), alignment); }

   /// Describes a free block over `blockLength` bytes of `owner`.
   void _initializeBlock(tKind blockKind, tPIMMheap& owner, u8* blockStart, u32 blockLength)
   {
      kind = blockKind;
      heap = &owner;
      frontPad = kBlockUnit;
      tailSlack = 0;
      data = blockStart + kBlockUnit;
      pageLockedData = nullptr;
      size = blockLength - kBlockUnit;
   }

   /// Makes a used block of a free one, which must have room for `usedSize` bytes behind the gap.
   void _placeUsedBlock(u32 usedSize, u32 gap)
   {
      frontPad = u16(frontPad + gap);
      data += gap;
      size -= gap;
      _shrinkTo(usedSize);

      _writeHandleWord(data, handle);
      unpoisonMemory(data, size);
   }

   /// Records a size below the least that heaps deal in.
   void _trimBlockToRequest(u32 requestedSize)
   {
      poisonMemory(data + requestedSize, size - requestedSize);
      _shrinkTo(requestedSize);
   }

   void _resetBlockToFree()
   {
      poisonMemory(data, size);
      _initializeBlock(kind, *heap, start(), length());
   }

   tKind kind;
   u16 frontPad;
   u16 tailSlack;
   u32 handle;
   u8* data;
   u8* pageLockedData; ///< Null unless the block is in use and page-locked.
   union {
      tPIMMheap* heap;
      tPIMMuserBlockNode* registration; ///< Of external memory.
      tPIMMblock* nextFree;             ///< Of a spare header or a free slot.
   };

private:
   /// More slack than the field holds occurs only in huge slots and in a heap's one block, which are never merged.
   void _shrinkTo(u32 newSize)
   {
      tailSlack = u16(std::min(tailSlack + size - newSize, kLargestTailSlack));
      size = newSize;
   }
};
