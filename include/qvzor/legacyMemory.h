// The older form of <qvzor/memory.h> and <qvzor/heap.h>: the same operations, each with its status as its result.
#pragma once

#include <qvzor/heap.h>
#include <qvzor/memory.h>

class tPIMMheap;

/// Names a heap, or none, which leaves the choice to the memory manager. Destroying a reference leaves its heap alone.
class tPIMMheapReference {
public:
   constexpr tPIMMheapReference() = default;
   explicit tPIMMheapReference(tPIMMheap* heap);

   iMemHeap* heap() const { return _heap; }

   /// Both heaps grow on demand. A failure leaves the reference empty.
   i32 createLocalHeap(u32 size, tPIMMallocationFlags flags);
   i32 createFixedSizeHeap(u32 size, u32 slotSize, tPIMMallocationFlags flags);
   i32 destroyHeap();

   /// kStatusLegacyHeapNotSupported on this target.
   i32 _createLocalHeap(u32 size, tPIMMallocationFlags flags);
   i32 _createSingleBlockHeap(u32 size, tPIMMallocationFlags flags);
   i32 _createFixedSizeHeap(u32 size, u32 slotSize, tPIMMallocationFlags flags);
   i32 _destroyHeap();
   i32 _pageUnlockHeaps();

private:
   iMemHeap* _heap = nullptr;
};

class tPIMMblockReferenceBase {
public:
   constexpr tPIMMblockReferenceBase() = default;
   constexpr explicit tPIMMblockReferenceBase(tMemBlockReferenceBase block) : _block{block} {}

   /// The same block in the current interface.
   constexpr tMemBlockReferenceBase reference() const { return _block; }
   constexpr bool empty() const { return _block.empty(); }
   bool operator==(tPIMMblockReferenceBase const&) const = default;

   i32 allocateMemory(tPIMMheapReference& heap, u32 size, tPIMMallocationFlags flags = kPIMMDefault,
                      u32 alignment = kMemDefaultAlignment);
   i32 allocateMemory(u32 size, tPIMMallocationFlags flags = kPIMMDefault, u32 alignment = kMemDefaultAlignment);
   i32 freeMemory();

   i32 assignPointer(void const* pointer);
   i32 assignExternalPointer(u32 size, void* address, void* pageLockedAddress = nullptr);
   i32 unassignExternalPointer();

   i32 lockBlock();
   i32 unlockBlock();

   void* getPointer() const;
   void* getPagedPointer() const;
   void* getPageLockedPointer() const;
   u32 getPhysicalAddress(u32 offset) const;
   u32 getBlockSize() const;

   /// Always null: ask `reference()`.
   tPIMMblock* _getBlock() const;

private:
   tMemBlockReferenceBase _block;
};

/// A reference to a block that holds elements of type `T`.
template <typename T>
class tPIMMtemplateBlockReference : public tPIMMblockReferenceBase {
public:
   using tPIMMblockReferenceBase::tPIMMblockReferenceBase;

   T* getPointer() const { return static_cast<T*>(tPIMMblockReferenceBase::getPointer()); }
   T* getPagedPointer() const { return static_cast<T*>(tPIMMblockReferenceBase::getPagedPointer()); }
   T* getPageLockedPointer() const { return static_cast<T*>(tPIMMblockReferenceBase::getPageLockedPointer()); }
};

static_assert(sizeof(tPIMMtemplateBlockReference<char>) == 4);

/// The source comes first here, unlike in `tMemBlockReferenceBase::copy`.
i32 pimmCopyMemory(void const* source, void* destination, u32 size, u32 sourceOffset, u32 destinationOffset);
i32 pimmCopyMemory(void const* source, tPIMMblockReferenceBase& destination, u32 size, u32 sourceOffset,
                   u32 destinationOffset);
i32 pimmCopyMemory(tPIMMblockReferenceBase const& source, void* destination, u32 size, u32 sourceOffset,
                   u32 destinationOffset);
i32 pimmCopyMemory(tPIMMblockReferenceBase const& source, tPIMMblockReferenceBase& destination, u32 size,
                   u32 sourceOffset, u32 destinationOffset);

extern "C" {
void* pimmNewPointer(u32 size, tPIMMallocationFlags flags);
void pimmDeletePointer(void* pointer);

// A null reference returns kStatusInvalidObject, and makes the getters answer null or 0.
i32 pimmCopyMemoryForC(tPIMMblockReferenceBase const* source, tPIMMblockReferenceBase* destination, u32 size,
                       u32 sourceOffset, u32 destinationOffset);

i32 tPIMMblockReference_allocateMemory(tPIMMblockReferenceBase* block, u32 size, tPIMMallocationFlags flags,
                                       u32 alignment);
i32 tPIMMblockReference_freeMemory(tPIMMblockReferenceBase* block);
i32 tPIMMblockReference_assignPointer(tPIMMblockReferenceBase* block, void const* pointer);
i32 tPIMMblockReference_assignExternalPointer(tPIMMblockReferenceBase* block, u32 size, void* address,
                                              void* pageLockedAddress);
i32 tPIMMblockReference_unassignExternalPointer(tPIMMblockReferenceBase* block);
i32 tPIMMblockReference_lockBlock(tPIMMblockReferenceBase* block);
i32 tPIMMblockReference_unlockBlock(tPIMMblockReferenceBase* block);
void* tPIMMblockReference_getPointer(tPIMMblockReferenceBase const* block);
void* tPIMMblockReference_getPagedPointer(tPIMMblockReferenceBase const* block);
void* tPIMMblockReference_getPageLockedPointer(tPIMMblockReferenceBase const* block);
u32 tPIMMblockReference_getBlockSize(tPIMMblockReferenceBase const* block);
}
