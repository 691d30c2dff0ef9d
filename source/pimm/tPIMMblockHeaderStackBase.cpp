/*
 * Supplies block headers from numbered stacks and keeps running totals of what is free. Allocation
 * pops from the first stack with a free header and tops up the supply when it runs low, while
 * freeing finds the stack through the handle and gives back a surplus one. Both work under the
 * mutex, which must be set beforehand. Adding and removing stacks take no lock of their own.
 */
#include "pimm/tPIMMblockHeaderStackBase.h"

#include "pimm/osMemory.h"

#include <qvzor/status.h>

namespace {

/// A stack is added as soon as fewer headers than this are free.
constexpr u32 kReserve = 10;
// Above the reserve, so that even the smallest new stack ends the shortage.
constexpr u32 kLeastCapacity = 16;

// Totals over the list, so that no operation has to walk it.
u32 sFreeHeaders = 0;
u32 sUnusedStacks = 0;
u32 sSearchStart = 0; ///< No stack before this one has a free header.

// The size passed on freeing must equal the one allocated, so both derive from the capacity.
constexpr u32 stackBytes(u32 capacity) { return sizeof(tPIMMblockHeaderStackBase) + capacity * sizeof(tPIMMblock); }

void* _osAllocateBlockHeaderStack(u32 capacity) { return _crtMalloc(stackBytes(capacity)); }
void _osFreeBlockHeaderStack(void* stack, u32 capacity) { _crtFree(stack, stackBytes(capacity)); }

} // namespace

tInPlaceMutex* tPIMMblockHeaderStackBase::_sMutex = nullptr;
tPIMMblockHeaderStackBase* tPIMMblockHeaderStackBase::_sBlockHeaderStackList[kStackLimit]{};

tPIMMblock* tPIMMblockHeaderStackBase::_allocateBlockHeader()
{
   tScopedLock held{*_sMutex};
   // Judged before the pop: with 10 free, this call leaves 9 and adds nothing, and the next one
   // adds a stack.
   bool const isRunningLow = sFreeHeaders < kReserve;

   tPIMMblock* header = nullptr;
   // The search has no bound of its own and relies on a free header existing somewhere.
   if (sFreeHeaders != 0) {
      auto const& stacks = _sBlockHeaderStackList;
      while (!stacks[sSearchStart] || stacks[sSearchStart]->_freeCount == 0) ++sSearchStart;
      header = stacks[sSearchStart]->_pop(sSearchStart);
   }
   if (isRunningLow) _addBlockHeaderStack(kLeastCapacity);
   return header;
}

tPIMMblock* tPIMMblockHeaderStackBase::_pop(u32 number)
{
   // Must precede the decrement, after which the stack no longer counts as unused.
   if (_isUnused()) --sUnusedStacks;
   --sFreeHeaders;
   --_freeCount;
   if (_firstReturned) return std::exchange(_firstReturned, _firstReturned->nextFree);

   // With none returned, the free headers are those at the start, which have never been touched.
   auto* const header = ::new (_headers() + _freeCount) tPIMMblock;
   // Untouched slots go from the top down: a stack of 16 first gives slot 15. Counting stacks from
   // 1 keeps 0 free to mean no block.
   header->handle = kHandleStack(number + 1) | kHandleSlot(_freeCount);
   return header;
}

void tPIMMblockHeaderStackBase::_freeBlockHeader(tPIMMblock& header)
{
   tScopedLock held{*_sMutex};
   u32 const number = kHandleStack.of(header.handle) - 1;
   tPIMMblockHeaderStackBase& stack = *_sBlockHeaderStackList[number];

   header.nextFree = std::exchange(stack._firstReturned, &header);
   ++stack._freeCount;
   ++sFreeHeaders;
   sSearchStart = std::min(sSearchStart, number);

   // One unused stack is kept, so that a header taken and returned in turn does not cost an
   // allocation each time. Removal comes last, as it frees the memory that holds `header`.
   if (stack._isUnused() && ++sUnusedStacks > 1) _removeBlockHeaderStack(number);
}

i32 tPIMMblockHeaderStackBase::_addBlockHeaderStack(u32 leastCapacity)
{
   auto const entry = std::ranges::find(_sBlockHeaderStackList, nullptr);
   u32 const number = u32(entry - _sBlockHeaderStackList);
   if (number == kStackLimit) return kStatusMemoryFull;

   for (u32 capacity = kFullCapacity; capacity >= leastCapacity; capacity /= 2) {
      void* const memory = _osAllocateBlockHeaderStack(capacity);
      if (!memory) continue;

      *entry = ::new (memory) tPIMMblockHeaderStackBase{capacity};
      sFreeHeaders += capacity;
      ++sUnusedStacks;
      // The stack may have filled a hole before the old starting point.
      sSearchStart = std::min(sSearchStart, number);
      return kStatusSuccess;
   }
   return kStatusMemoryFull;
}

void tPIMMblockHeaderStackBase::_removeBlockHeaderStack(u32 number)
{
   tPIMMblockHeaderStackBase* const stack = std::exchange(_sBlockHeaderStackList[number], nullptr);
   // When everything is torn down, the stack may still have headers in use and was then never
   // counted as unused.
   if (stack->_isUnused()) --sUnusedStacks;
   sFreeHeaders -= stack->_freeCount;
   _osFreeBlockHeaderStack(stack, stack->_capacity);
}

u32 tPIMMblockHeaderStackBase::_removeAllBlockHeaderStacks()
{
   u32 inUse = 0;
   for (u32 number = 0; number < kStackLimit; ++number) {
      if (auto const* stack = _sBlockHeaderStackList[number]) {
         inUse += stack->_capacity - stack->_freeCount;
         _removeBlockHeaderStack(number);
      }
   }
   return inUse;
}
