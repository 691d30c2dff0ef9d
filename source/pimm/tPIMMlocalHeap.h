#pragma once

#include "pimm/tPIMMheap.h"

/// Blocks of any size. A request takes the free block of lowest address that fits; a release merges neighbours.
class tPIMMlocalHeap final : public tPIMMheap {
public:
   tPIMMlocalHeap(tPIMMregion const& region, u32 span, bool growable, tStatus& status);
   ~tPIMMlocalHeap() override;

   tPIMMblock* _allocate(u32 blockSize, u32 alignment) override;
   i32 _release(tPIMMblock& block) override;

private:
   tPIMMheap* _growHeap(u32 need) override;

   tPIMMblock& _findFreeBlock(u32 roundedSize, u32 alignment) const;
   tPIMMblock* _removeAndSplitUsedBlock(tPIMMblock& block, u32 blockSize, u32 alignment);
   void _splitTrailingRest(tPIMMblock& block, tPIMMblock& rest, u32 keptSize);
   void _splitLeadingGap(tPIMMblock& block, tPIMMblock& gap, u32 gapLength);
   void _compactFreeBlocks(tPIMMblock& block);
   tFitTreeBase::tPlace _placeOf(tPIMMblock const& block) const;

   tFitTree<tPIMMblock> _freeBlocks; ///< By address.
};

static_assert(!kTargetWordSize || sizeof(tPIMMlocalHeap) == 64);
