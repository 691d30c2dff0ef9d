#pragma once

#include "pimm/tPIMMsingleBlockHeap.h"

/// Describes a heap that processes share, which this target does not have.
struct tPIMMsharedHeapDescriptor {};

/// Takes regions from the operating system and builds heaps on them. Unlike `tMemHeapFactory` it registers nothing.
/// A size whose region would not fit 32 bits is kStatusBadSize.
class ___tMemHeapFactory {
public:
   static tPIMMheap* createLocalHeap(u32 size, tMemAllocationFlags flags, i32* status, bool growable);
   static tPIMMheap* createFixedSizeHeap(u32 size, u32 slotSize, tMemAllocationFlags flags, i32* status, bool growable);

   /// `reference` receives the heap's block.
   static tPIMMsingleBlockHeap* createSingleBlockHeap(u32 size, tMemAllocationFlags flags, u32 alignment,
                                                      tMemBlockReferenceBase* reference, i32* status);

   /// Null on this target, with the status left alone.
   static tPIMMheap* createSharedMemoryHeap(tPIMMsharedHeapDescriptor& descriptor, u32 size, u32 flags, i32* status);
   static tPIMMheap* createSharedMemoryHeap(u32 size, i32* status);

   /// Destroys a heap and those that it grew, whatever the status. The headers of used blocks stay taken, so that
   /// their handles never come to name another block.
   static void destroy(iMemHeap* heap, i32* status);
};
