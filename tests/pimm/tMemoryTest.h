#pragma once

#include "support/tModuleTest.h"

#include <qvzor/heap.h>
#include <qvzor/memory.h>
#include <qvzor/status.h>

/// For tests that watch where blocks lie and which regions the module takes from the platform.
class tMemoryTest : public tModuleTest {
protected:
   using tBlock = tMemBlockReferenceBase;

   /// The object of a local heap lies in its region. It takes 64 bytes on the target.
   static constexpr std::size_t kHeapObjectSize = kTargetWordSize ? 64 : 104;

   /// The status with which `operation` leaves a clean one.
   static i32 statusOf(std::function<void(i32*)> const& operation)
   {
      i32 status = 0;
      operation(&status);
      return status;
   }

   static iMemHeap* create(tMemHeapParameters const& parameters)
   {
      i32 status = 0;
      iMemHeap* const heap = tMemHeapFactory::create(parameters, &status);
      EXPECT_EQ(status, 0);
      return heap;
   }

   static iMemHeap* localHeap(u32 size, bool growable = false, tMemAllocationFlags flags = kMemDefault)
   {
      return create({.type = kMemHeapLocal, .flags = flags, .local = {size, growable}});
   }

   static iMemHeap* fixedSizeHeap(u32 size, u32 slotSize, bool growable = false)
   {
      return create({.type = kMemHeapFixedSize, .flags = kMemDefault, .fixedSize = {slotSize, size, growable}});
   }

   static i32 destroy(iMemHeap* heap)
   {
      return statusOf([&](i32* status) { tMemHeap_destroy(heap, status); });
   }

   static tBlock allocate(u32 size, iMemHeap* heap = nullptr, tMemAllocationFlags flags = kMemDefault,
                          u32 alignment = 8)
   {
      i32 status = 0;
      tBlock block;
      block.allocate(size, heap, &status, flags, alignment);
      EXPECT_EQ(status, 0) << size << " bytes";
      return block;
   }

   /// The status of an allocation that should fail, and so empty the reference.
   static i32 refusal(u32 size, iMemHeap* heap = nullptr, tMemAllocationFlags flags = kMemDefault, u32 alignment = 8)
   {
      i32 status = 0;
      tBlock block{1};
      block.allocate(size, heap, &status, flags, alignment);
      EXPECT_TRUE(block.empty()) << size << " bytes";
      return status;
   }

   static void release(tBlock block)
   {
      EXPECT_EQ(statusOf([&](i32* status) { block.free(status); }), 0);
   }

   static u8* dataOf(tBlock block) { return static_cast<u8*>(block.getPointer(nullptr)); }
   static uptr addressOf(tBlock block) { return uptr(dataOf(block)); }

   static uptr newestRegion() { return uptr(nSim::allocatedBlocks().back().data()); }

   static std::span<std::byte> regionOf(tBlock block)
   {
      for (auto region : nSim::allocatedBlocks()) {
         if (addressOf(block) - uptr(region.data()) < region.size()) return region;
      }
      return {};
   }

   /// The sizes of the local heaps made since the platform had `count` blocks out, oldest first.
   static std::vector<std::size_t> heapSizesSince(std::size_t count)
   {
      auto const regions = nSim::allocatedBlocks();
      std::vector<std::size_t> sizes;
      for (auto region : std::span{regions}.subspan(count)) sizes.push_back(region.size() - kHeapObjectSize);
      return sizes;
   }
};
