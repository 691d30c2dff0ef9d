// A heap operation frees a random live block and allocates another.
#include "tFigure.h"

#include "support/tMachine.h"

#include <qvzor/handleTable.h>
#include <qvzor/heap.h>

#include <cstdlib>
#include <numeric>
#include <vector>

namespace {

struct tWorkload {
   u32 liveCount;
   u32 leastSize;
   u32 largestSize;
};

constexpr tWorkload kSlots{1000, 64, 64};
constexpr tWorkload kFewBlocks{1000, 16, 4096};
constexpr tWorkload kManyBlocks{100'000, 16, 4096};

/// A generator so cheap that it does not blur the ratio.
class tDice {
public:
   u32 below(u32 limit)
   {
      _state = _state * 6364136223846793005 + 1442695040888963407;
      return u32((_state >> 32) * limit >> 32);
   }

private:
   std::uint64_t _state = 1;
};

struct tAttachedMachine : tMachine {
   tAttachedMachine() { attach(); }
};

struct tLibraryHeap {
   void* allocate(u32 size) { return std::malloc(size); }
   void free(void* block) { std::free(block); }
};

/// The heaps that serve a driver which names none: slots up to 64 bytes, first fit above.
struct tDefaultHeaps : tAttachedMachine {
   void* allocate(u32 size) { return memNew(size, kMemDefault); }
   void free(void* block) { memDelete(block); }
};

struct tLocalHeap : tAttachedMachine {
   ~tLocalHeap() { tMemHeap_destroy(heap, nullptr); }

   void* allocate(u32 size) { return operator new(size, heap, kMemDefault); }
   void free(void* block) { memDelete(block); }

   iMemHeap* heap = tMemHeap_createLocal(100'000, kMemDefault, nullptr);
};

/// Live blocks that have each been replaced about twice, so that the heap is as fragmented as it will get.
template <typename tHeap>
class tLiveBlocks {
public:
   explicit tLiveBlocks(tWorkload workload) : _workload{workload}, _blocks(workload.liveCount)
   {
      for (tBlock& block : _blocks) _allocate(block);
      for (u32 i = 0; i < 2 * workload.liveCount; ++i) replaceOne();
   }

   ~tLiveBlocks()
   {
      for (tBlock& block : _blocks) _heap.free(block.data);
   }

   void replaceOne()
   {
      tBlock& block = _blocks[_dice.below(_workload.liveCount)];
      _heap.free(block.data);
      _allocate(block);
   }

   double bytes() const
   {
      return std::accumulate(_blocks.begin(), _blocks.end(), 0.0, [](double sum, tBlock b) { return sum + b.size; });
   }

private:
   struct tBlock {
      void* data;
      u32 size;
   };

   void _allocate(tBlock& block)
   {
      block.size = _workload.leastSize + _dice.below(_workload.largestSize - _workload.leastSize + 1);
      block.data = _heap.allocate(block.size);
      if (!block.data) std::abort();
   }

   tHeap _heap;
   tWorkload _workload;
   std::vector<tBlock> _blocks;
   tDice _dice;
};

template <typename tHeap, tWorkload kWorkload>
void replaceBlocks(benchmark::State& state)
{
   // Long iterations settle the measurement in few runs, each of which has to fill the heap anew.
   constexpr int kBatch = 250'000;
   tLiveBlocks<tHeap> blocks{kWorkload};
   for (auto _ : state) {
      for (int i = 0; i < kBatch; ++i) blocks.replaceOne();
   }
   countPerItem(state, kBatch);
}

/// Counts everything that the module holds: headers, and the heaps that it starts with.
void platformBytes(benchmark::State& state)
{
   for (auto _ : state) {
      tLiveBlocks<tLocalHeap> const blocks{kManyBlocks};
      double bytes = 0;
      for (auto region : nSim::allocatedBlocks()) bytes += region.size();
      countBytes(state, bytes);
   }
}

void liveBytes(benchmark::State& state)
{
   for (auto _ : state) countBytes(state, tLiveBlocks<tLocalHeap>{kManyBlocks}.bytes());
}

template <u32 kLiveCount>
void replaceHandles(benchmark::State& state)
{
   tAttachedMachine const machine;
   tHandleTable<void*> table{nullptr, 32, nullptr};
   std::vector<u32> handles(kLiveCount);
   for (u32& handle : handles) handle = table.allocate(&handle, nullptr);

   tDice dice;
   auto const replaceOne = [&] {
      u32& handle = handles[dice.below(kLiveCount)];
      table.free(handle);
      handle = table.allocate(&handle, nullptr);
   };
   for (u32 i = 0; i < 2 * kLiveCount; ++i) replaceOne();
   for (auto _ : state) replaceOne();
}

tFigure const sFigures[]{
   {"heap.fixed", 3, replaceBlocks<tDefaultHeaps, kSlots>, replaceBlocks<tLibraryHeap, kSlots>},
   {"heap.local.1k", 4, replaceBlocks<tLocalHeap, kFewBlocks>, replaceBlocks<tLibraryHeap, kFewBlocks>},
   {"heap.local.100k", 10, replaceBlocks<tLocalHeap, kManyBlocks>, replaceBlocks<tLibraryHeap, kManyBlocks>},
   {"heap.footprint", 1.3, platformBytes, liveBytes},
   {"handles.scale", 5, replaceHandles<100'000>, replaceHandles<1000>},
};

} // namespace
