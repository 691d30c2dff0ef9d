#pragma once

#include "pimm/tPIMMblock.h"
#include "sync/tInPlaceMutex.h"
#include "util/tField.h"

/// A supply of block headers, which follow this object in one allocation from the runtime library. The static members
/// manage all stacks together.
class alignas(tPIMMblock) tPIMMblockHeaderStackBase {
public:
   /// A block handle names the header: its stack, counted from 1, and its slot there.
   static constexpr tField kHandleStack{.shift = 16, .bits = 16};
   static constexpr tField kHandleSlot{.shift = 0, .bits = 16};

   static constexpr u32 kStackLimit = 2048;
   static constexpr u32 kFullCapacity = 8192;

   /// Needs no lock, since a stack stays for as long as one of its headers is in use.
   static tPIMMblock& _headerOf(u32 handle)
   {
      return _sBlockHeaderStackList[kHandleStack.of(handle) - 1]->_headers()[kHandleSlot.of(handle)];
   }

   /// A header of which only the handle is set, or null. It comes from the first stack that has one.
   static tPIMMblock* _allocateBlockHeader();
   static void _freeBlockHeader(tPIMMblock& header);

   /// Adds a stack of `kFullCapacity` headers or, halving that, of at least `leastCapacity`. Returns the status.
   static i32 _addBlockHeaderStack(u32 leastCapacity);

   /// Answers how many headers were still in use.
   static u32 _removeAllBlockHeaderStacks();

   /// It may be taken with the memory manager's mutex held, never the other way round.
   static tInPlaceMutex* _sMutex;

private:
   explicit tPIMMblockHeaderStackBase(u32 capacity) : _capacity{capacity} {}

   static void _removeBlockHeaderStack(u32 number);

   tPIMMblock* _headers() { return reinterpret_cast<tPIMMblock*>(this + 1); }
   bool _isUnused() const { return _freeCount == _capacity; }
   tPIMMblock* _pop(u32 number);

   static tPIMMblockHeaderStackBase* _sBlockHeaderStackList[kStackLimit];

   u32 _capacity;
   u32 _freeCount = _capacity;
   tPIMMblock* _firstReturned = nullptr;
};
