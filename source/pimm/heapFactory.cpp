#include "pimm/heapFactory.h"

#include "pimm/osMemory.h"
#include "pimm/tPIMMfixedSizeHeap.h"
#include "pimm/tPIMMlocalHeap.h"
#include "pimm/tPIMMmemoryManager.h"

namespace {

/// A region that holds `size` bytes from an aligned address on.
tPIMMregion takeRegion(std::uint64_t size, tMemAllocationFlags flags, tStatus& status)
{
   size += paddingOf(_osGetAllocationAlignment(flags));
   if (size > UINT32_MAX) status.set(kStatusBadSize);

   tPIMMregion region{.size = u32(size), .flags = flags};
   if (status.succeeded()) status.set(_osAllocateMemory(region.size, flags, region.start, region.pageLockedStart));
   return region;
}

/// Locks and mappings of blocks that were still in use go with their memory, so that none outlives it.
i32 giveBack(tPIMMregion const& region)
{
   tPIMMmemoryManager& manager = theMemoryManager();
   manager._pageLocks._dropLocksWithin(region.start, region.size);
   manager._userMappings._dropMappingsWithin(region.start, region.size);
   unpoisonMemory(region.start, region.size);
   return _osFreeMemory(region.size, region.flags, region.start, region.pageLockedStart);
}

i32 destroyOne(tPIMMheap& heap)
{
   tPIMMregion const region = heap._getRegion();
   heap._removeHeap();
   if (heap._getKind() == tPIMMheap::kLocal)
      std::destroy_at(&heap);
   else
      delete &heap;
   return giveBack(region);
}

/// The heap just built on `region` if that went well; else null, with nothing left of either.
template <typename tHeap>
tHeap* keepIfSound(tHeap* heap, tPIMMregion const& region, tStatus& status)
{
   if (heap && status.succeeded()) return heap;

   status.set(heap ? destroyOne(*heap) : giveBack(region));
   return status.set(kStatusMemoryFull, nullptr);
}

tPIMMheap* createUnregistered(tMemHeapParameters const& parameters, tStatus& status)
{
   auto const& local = parameters.local;
   auto const& fixedSize = parameters.fixedSize;

   switch (parameters.type) {
   case kMemHeapGrowableLocal:
   case kMemHeapLocal:
      return ___tMemHeapFactory::createLocalHeap(local.size, parameters.flags, status,
                                                 parameters.type == kMemHeapGrowableLocal || local.growable);
   case kMemHeapGrowableFixedSize:
   case kMemHeapFixedSize:
      return ___tMemHeapFactory::createFixedSizeHeap(fixedSize.heapSize, fixedSize.slotSize, parameters.flags, status,
                                                     parameters.type == kMemHeapGrowableFixedSize ||
                                                        fixedSize.growable);
   case kMemHeapDevice: return status.set(kStatusNotSupported, nullptr);
   }
   return status.set(kStatusInvalidValue, nullptr);
}

} // namespace

tPIMMheap* ___tMemHeapFactory::createLocalHeap(u32 size, tMemAllocationFlags flags, i32* callerStatus, bool growable)
{
   // The object lies behind the heap, in the same region: the first heap has no other to come from.
   tStatus status{callerStatus};
   tPIMMregion const region = takeRegion(roundedToUnit(size) + sizeof(tPIMMlocalHeap), flags, status);
   if (status.failed()) return nullptr;

   u32 const span = paddingOf(uptr(region.start)) + size;
   void* const place = static_cast<u8*>(region.start) + span + paddingOf(size);
   return keepIfSound(::new (place) tPIMMlocalHeap{region, span, growable, status}, region, status);
}

tPIMMheap* ___tMemHeapFactory::createFixedSizeHeap(u32 size, u32 slotSize, tMemAllocationFlags flags, i32* callerStatus,
                                                   bool growable)
{
   tStatus status{callerStatus};
   tPIMMregion const region = takeRegion(size, flags, status);
   if (status.failed()) return nullptr;

   return keepIfSound(newManagerRecord<tPIMMfixedSizeHeap>(region, slotSize, growable, status), region, status);
}

tPIMMsingleBlockHeap* ___tMemHeapFactory::createSingleBlockHeap(u32 size, tMemAllocationFlags flags, u32 alignment,
                                                                tMemBlockReferenceBase* reference, i32* callerStatus)
{
   tStatus status{callerStatus};
   tPIMMregion const region = takeRegion(roundedToUnit(size) + alignment + kBlockUnit, flags, status);
   if (status.failed()) return nullptr;

   return keepIfSound(newManagerRecord<tPIMMsingleBlockHeap>(region, size, alignment, *reference, status), region,
                      status);
}

tPIMMheap* ___tMemHeapFactory::createSharedMemoryHeap(tPIMMsharedHeapDescriptor&, u32, u32, i32*) { return nullptr; }
tPIMMheap* ___tMemHeapFactory::createSharedMemoryHeap(u32, i32*) { return nullptr; }

void ___tMemHeapFactory::destroy(iMemHeap* heap, i32* callerStatus)
{
   if (!heap) return;

   tStatus status{callerStatus};
   tMemoryManagerLock held;
   bool wasInUse = false;
   for (bool isDone = false; !isDone;) {
      tPIMMheap& last = static_cast<tPIMMheap*>(heap)->_lastHeap();
      isDone = &last == heap;
      wasInUse |= last._isInUse();
      status.set(destroyOne(last));
   }
   if (wasInUse) status.set(kWarningHeapNotEmpty);
}

iMemHeap* tMemHeapFactory::create(tMemHeapParameters const& parameters, i32* callerStatus)
{
   tStatus status{callerStatus};
   tPIMMheap* const heap = createUnregistered(parameters, status);
   if (!heap) return nullptr;

   status.set(theMemoryManager()._addHeap(*heap));
   if (status.succeeded()) return heap;

   ___tMemHeapFactory::destroy(heap, status);
   return nullptr;
}

void tMemHeapFactory::destroy(iMemHeap* heap, i32* callerStatus)
{
   if (!heap) return;

   tStatus status{callerStatus};
   if (!theMemoryManager()._removeHeap(*heap)) status.set(kStatusNotPossible);
   ___tMemHeapFactory::destroy(heap, status);
}
