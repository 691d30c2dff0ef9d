#pragma once

#include "pimm/tPIMMheap.h"

#include <qvzor/core/tList.h>

/// Holds one block, and goes with it. The link is its entry in the memory manager's registry.
class tPIMMsingleBlockHeap final : public tPIMMheap, public tListLink {
public:
   /// `reference` receives the block, aligned wherever the region lies.
   tPIMMsingleBlockHeap(tPIMMregion const& region, u32 blockSize, u32 alignment, tMemBlockReferenceBase& reference,
                        tStatus& status);

   tPIMMblock* _allocate(u32, u32) override { return nullptr; }
   i32 _release(tPIMMblock& block) override;

private:
   tPIMMheap* _growHeap(u32) override { return nullptr; }
};
