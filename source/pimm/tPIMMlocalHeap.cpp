#include "pimm/tPIMMlocalHeap.h"

#include "pimm/heapFactory.h"
#include "pimm/tPIMMblockHeaderStackBase.h"
#include "pimm/tPIMMmemoryManager.h"

namespace {

using tHeaders = tPIMMblockHeaderStackBase;

/// Anything shorter stays with the used block, as tail slack or as front pad.
constexpr u32 kLeastRest = 2 * kBlockUnit;
constexpr u32 kLeastGap = 3 * kBlockUnit;

/// What a new heap has at least, beyond the need that it is made for.
constexpr u32 kGrowthMargin = 4 * kBlockUnit;

/// Whether a free block of at least `roundedSize` bytes still holds them once its data is moved up to the alignment.
bool _blockFitsRequest(tPIMMblock const& block, u32 roundedSize, u32 alignment)
{
   return block.size - roundedSize >= block.gapFor(alignment);
}

bool areAdjacent(tPIMMblock const* earlier, tPIMMblock const* later)
{
   return earlier && later && earlier->data + earlier->size + kBlockUnit == later->data;
}

} // namespace

tPIMMlocalHeap::tPIMMlocalHeap(tPIMMregion const& region, u32 span, bool growable, tStatus& status)
   : tPIMMheap{kLocal, region, span, growable, status}
{
   tPIMMblock* const whole = status.failed() ? nullptr : tHeaders::_allocateBlockHeader();
   if (!whole) {
      status.set(kStatusMemoryFull);
      return;
   }
   whole->_initializeBlock(tPIMMblock::kHeapBlock, *this, _usableStart(), _getUsableSize());
   _freeBlocks.prepend(*whole);
   _updateLargestFreeBlock(whole->size);
}

tPIMMlocalHeap::~tPIMMlocalHeap()
{
   while (tPIMMblock* block = _freeBlocks.first()) {
      _freeBlocks.remove(*block);
      tHeaders::_freeBlockHeader(*block);
   }
}

tPIMMblock* tPIMMlocalHeap::_allocate(u32 blockSize, u32 alignment)
{
   if (roundedToUnit(blockSize) + alignment + kBlockUnit > UINT32_MAX) return nullptr;

   // A heap is passed over unless it could serve the request at any address, even if one of its blocks fits exactly.
   tMemoryManagerLock held;
   auto* const heap = static_cast<tPIMMlocalHeap*>(_findHeap(blockSize + alignment + kBlockUnit));
   if (!heap) return nullptr;

   tPIMMblock& block = heap->_findFreeBlock(u32(roundedToUnit(blockSize)), alignment);
   return heap->_removeAndSplitUsedBlock(block, blockSize, alignment);
}

/// The heap was chosen for a block that fits whatever its gap, so the search ends there at the latest.
tPIMMblock& tPIMMlocalHeap::_findFreeBlock(u32 roundedSize, u32 alignment) const
{
   tPIMMblock* block = _freeBlocks.firstFit(roundedSize);
   while (!_blockFitsRequest(*block, roundedSize, alignment)) block = _freeBlocks.nextFit(*block, roundedSize);
   return *block;
}

tPIMMblock* tPIMMlocalHeap::_removeAndSplitUsedBlock(tPIMMblock& block, u32 blockSize, u32 alignment)
{
   u32 const gapLength = block.gapFor(alignment);
   u32 const keptSize = gapLength + u32(roundedToUnit(blockSize));
   bool const splitsRest = block.size - keptSize >= kLeastRest;
   bool const splitsGap = gapLength >= kLeastGap;

   // Both headers come first, so that a failure changes nothing.
   tPIMMblock* const rest = splitsRest ? tHeaders::_allocateBlockHeader() : nullptr;
   if (splitsRest && !rest) return nullptr;

   tPIMMblock* const gap = splitsGap ? tHeaders::_allocateBlockHeader() : nullptr;
   if (splitsGap && !gap) {
      if (rest) tHeaders::_freeBlockHeader(*rest);
      return nullptr;
   }

   if (rest)
      _splitTrailingRest(block, *rest, keptSize);
   else
      _freeBlocks.remove(block);
   if (gap) _splitLeadingGap(block, *gap, gapLength);

   _updateLargestFreeBlock(_freeBlocks.largest());
   return _handOut(block, blockSize, gap ? 0 : gapLength);
}

/// The rest takes the block's place among the free ones.
void tPIMMlocalHeap::_splitTrailingRest(tPIMMblock& block, tPIMMblock& rest, u32 keptSize)
{
   rest._initializeBlock(block.kind, *this, block.data + keptSize, block.size - keptSize);
   _freeBlocks.replace(block, rest);
   block.size = keptSize;
}

void tPIMMlocalHeap::_splitLeadingGap(tPIMMblock& block, tPIMMblock& gap, u32 gapLength)
{
   gap._initializeBlock(block.kind, *this, block.start(), gapLength);
   _freeBlocks.insert(gap, _placeOf(gap));
   block.data += gapLength;
   block.size -= gapLength;
}

i32 tPIMMlocalHeap::_release(tPIMMblock& block)
{
   tMemoryManagerLock held;
   _restoreMemoryState(block);
   block._resetBlockToFree();
   _compactFreeBlocks(block);
   _updateLargestFreeBlock(_freeBlocks.largest());
   _countRelease();
   return kStatusSuccess;
}

/// Files a block among the free ones. Of neighbours that touch, the earlier absorbs the later.
void tPIMMlocalHeap::_compactFreeBlocks(tPIMMblock& block)
{
   auto const place = _placeOf(block);
   tPIMMblock* const before = _freeBlocks.before(place);
   tPIMMblock* const after = _freeBlocks.after(place);

   bool const absorbsAfter = areAdjacent(&block, after);
   if (absorbsAfter) block.size += after->length();

   if (areAdjacent(before, &block)) {
      _freeBlocks.resize(*before, before->size + block.length());
      if (absorbsAfter) _freeBlocks.remove(*after);
      tHeaders::_freeBlockHeader(block);
   } else if (absorbsAfter) {
      _freeBlocks.replace(*after, block);
   } else {
      _freeBlocks.insert(block, place);
   }
   if (absorbsAfter) tHeaders::_freeBlockHeader(*after);
}

tFitTreeBase::tPlace tPIMMlocalHeap::_placeOf(tPIMMblock const& block) const
{
   return _freeBlocks.locate([data = block.data](tPIMMblock const& other) { return other.data < data; });
}

tPIMMheap* tPIMMlocalHeap::_growHeap(u32 need)
{
   auto const create = [this](u32 heapSize) {
      return ___tMemHeapFactory::createLocalHeap(heapSize, _growthFlags(), nullptr, true);
   };

   u32 const leastSize = requestSize(std::uint64_t{need} + kGrowthMargin);
   if (_getUsableSize() > need) {
      for (u32 heapSize = _growthSize(); heapSize > leastSize; heapSize /= 2) {
         if (tPIMMheap* heap = create(heapSize)) return heap;
      }
   }
   return create(leastSize);
}
