#pragma once

#include "pimm/tPIMMheap.h"

/// A region cut into equal slots. The slot released last is handed out first.
class tPIMMfixedSizeHeap final : public tPIMMheap {
public:
   tPIMMfixedSizeHeap(tPIMMregion const& region, u32 slotSize, bool growable, tStatus& status);
   ~tPIMMfixedSizeHeap() override;

   /// Null also when the size and the alignment gap together exceed a slot.
   tPIMMblock* _allocate(u32 blockSize, u32 alignment) override;
   i32 _release(tPIMMblock& slot) override;

private:
   tPIMMheap* _growHeap(u32 need) override;

   u32 _slotLength() const { return u32(kBlockUnit + roundedToUnit(_slotSize)); }
   void _insertIntoFreeList(tPIMMblock& slot, u8* start);
   tPIMMblock& _removeFromFreeList();

   u32 _slotSize;
   tPIMMblock* _freeList = nullptr;
};
