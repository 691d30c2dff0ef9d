// Memory blocks. Tasks only; all but the getters and the copies may wait for the memory manager's mutex.
#pragma once

#include <qvzor/new.h>
#include <qvzor/vector.h>

struct tDevAddress;
struct tDevAddressList;
class tPIMMblock;

/// The least alignment of a block, and the one to ask for when any will do.
inline constexpr u32 kMemDefaultAlignment = 8;

/// Every value is accepted on this target.
enum tMemAccessFlags : u32 { kMemAccessDefault = 0 };

/// The kind of address that is handed to the translation into physical addresses.
enum tMemAddressOrigin : u32 { kMemOriginPaged = 0, kMemOriginPageLocked = 2 };

enum tMemSharedMemoryFlags : u32 {
   kMemSharedOpenExisting = 0x00,
   kMemSharedCreate = 0x01,    ///< Creates the block, filled with zeros, when the name is new.
   kMemSharedExclusive = 0x02, ///< kStatusAlreadyExists when the name is in use.
};

constexpr tMemSharedMemoryFlags operator|(tMemSharedMemoryFlags a, tMemSharedMemoryFlags b)
{
   return tMemSharedMemoryFlags(u32{a} | u32{b});
}

/// Names one block in one word. Copies name the same block, and destroying a reference frees nothing. A reference to
/// a block that is gone is not detected.
///
/// `free`, `unassignExternalPointer`, `unlockBlock`, `unmapMemoryFromUserMode` and `closeSharedMemory` act under a
/// negative status too, and all but the unmapping do nothing for an empty reference.
class tMemBlockReferenceBase {
public:
   constexpr tMemBlockReferenceBase() = default;
   constexpr explicit tMemBlockReferenceBase(u32 handle) : _handle{handle} {}

   constexpr u32 handle() const { return _handle; }
   constexpr bool empty() const { return _handle == 0; }
   bool operator==(tMemBlockReferenceBase const&) const = default;

   /// Without a heap the memory manager chooses one by size and flags. The block is aligned to both `alignment` and 8.
   /// A failure leaves the reference empty.
   void allocate(u32 size, iMemHeap* heap, i32* status, tMemAllocationFlags flags = kMemDefault,
                 u32 alignment = kMemDefaultAlignment);
   void allocate(u32 size, i32* status, tMemAllocationFlags flags = kMemDefault, u32 alignment = kMemDefaultAlignment);

   /// Allocation within a device's address ranges: kStatusNotSupported.
   void allocate(u32 size, u32 device, i32* status, tMemAllocationFlags flags, u32 alignment,
                 tSSVector<tDevAddress> const& ranges);

   /// Drops the block's locks and frees it. kStatusInvalidObject for external memory.
   void free(i32* status);

   /// Names the block whose first data byte `pointer` is; null empties the reference.
   void assignPointer(void* pointer, i32* status);

   /// These make a block of memory that stays the caller's.
   void assignExternalPointer(u32 size, void* address, i32* status, void* pageLockedAddress = nullptr);
   void assignExternalPointer(u32 size, void* address, tMemAccessFlags access, i32* status,
                              void* pageLockedAddress = nullptr);
   void assignExternalPointer(u32 size, void* address, tMemAccessFlags access, tMemAddressOrigin origin, i32* status,
                              void* pageLockedAddress = nullptr);
   void assignExternalPointerNonShared(u32 size, void* address, i32* status, tMemAccessFlags access = kMemAccessDefault,
                                       void* pageLockedAddress = nullptr);
   void assignExternalPointerNonShared(u32 size, void* address, tMemAddressOrigin origin, i32* status,
                                       tMemAccessFlags access = kMemAccessDefault, void* pageLockedAddress = nullptr);

   /// kStatusInvalidObject for a block of a heap.
   void unassignExternalPointer(i32* status);

   /// The getters answer 0 for an empty reference. `getPointer` prefers the page-locked pointer.
   void* getPointer(i32* status) const;
   void* getPagedPointer(i32* status) const;
   void* getPageLockedPointer(i32* status) const;
   u32 getPhysicalAddress(u32 offset, i32* status) const;
   u32 getBlockSize(i32* status) const;

   /// Locks are counted; an unlock too many gives kStatusPageUnlockFailed. Blocks of a page-locked heap ignore both.
   void lockBlock(i32* status);
   void unlockBlock(i32* status);

   /// Maps part of the block into the calling process. kStatusNotAvailable unless the block is page-locked.
   void* mapMemoryToUserMode(u32 size, u32 offset, i32* status);

   /// Clears `userAddress`, or answers kStatusInvalidObject when it is not mapped.
   void unmapMemoryFromUserMode(void*& userAddress, i32* status);

   /// Opens the block called `name`, of which 255 characters count. kStatusNotPresent when there is none or it is
   /// smaller than `size`. The last close frees the block.
   void openSharedMemory(char const* name, u32 size, tMemSharedMemoryFlags flags, i32* status);
   void closeSharedMemory(i32* status);

   /// The ranges may overlap, and are not checked against the blocks' sizes. kStatusInvalidObject when there is
   /// something to copy and a reference is empty.
   static void copy(void* destination, void const* source, u32 size, u32 destinationOffset, u32 sourceOffset,
                    i32* status);
   static void copy(void* destination, tMemBlockReferenceBase const& source, u32 size, u32 destinationOffset,
                    u32 sourceOffset, i32* status);
   static void copy(tMemBlockReferenceBase& destination, void const* source, u32 size, u32 destinationOffset,
                    u32 sourceOffset, i32* status);
   static void copy(tMemBlockReferenceBase& destination, tMemBlockReferenceBase const& source, u32 size,
                    u32 destinationOffset, u32 sourceOffset, i32* status);
   static void copy(tMemBlockReferenceBase& destination, tMemBlockReferenceBase const& source, u32 const* unused,
                    u32 size, u32 destinationOffset, u32 sourceOffset, i32* status);

   /// The memory manager's record of the block; null for an empty reference.
   tPIMMblock* _getBlock() const;

private:
   u32 _handle = 0;
};

static_assert(sizeof(tMemBlockReferenceBase) == 4);

// A null reference, or a null user address to unmap, gives kStatusInvalidObject.
extern "C" {
void tMemBlockReference_allocate(tMemBlockReferenceBase* block, u32 size, i32* status, tMemAllocationFlags flags,
                                 u32 alignment);
void tMemBlockReference_allocateFromHeap(tMemBlockReferenceBase* block, iMemHeap* heap, u32 size, i32* status,
                                         tMemAllocationFlags flags, u32 alignment);
void tMemBlockReference_allocateFromDevice(tMemBlockReferenceBase* block, u32 size, u32 device, i32* status,
                                           tMemAllocationFlags flags, u32 alignment, tDevAddressList const* ranges);
void tMemBlockReference_free(tMemBlockReferenceBase* block, i32* status);
void tMemBlockReference_assignPointer(tMemBlockReferenceBase* block, void* pointer, i32* status);
void tMemBlockReference_assignExternalPointer(tMemBlockReferenceBase* block, u32 size, void* address, i32* status,
                                              void* pageLockedAddress);
void tMemBlockReference_unassignExternalPointer(tMemBlockReferenceBase* block, i32* status);
void tMemBlockReference_lockBlock(tMemBlockReferenceBase* block, i32* status);
void tMemBlockReference_unlockBlock(tMemBlockReferenceBase* block, i32* status);
void* tMemBlockReference_getPointer(tMemBlockReferenceBase const* block, i32* status);
void* tMemBlockReference_getPagedPointer(tMemBlockReferenceBase const* block, i32* status);
void* tMemBlockReference_getPageLockedPointer(tMemBlockReferenceBase const* block, i32* status);
u32 tMemBlockReference_getPhysicalAddress(tMemBlockReferenceBase const* block, u32 offset, i32* status);
u32 tMemBlockReference_getBlockSize(tMemBlockReferenceBase const* block, i32* status);
void* tMemBlockReference_mapMemoryToUserMode(tMemBlockReferenceBase* block, u32 size, u32 offset, i32* status);
void tMemBlockReference_unmapMemoryFromUserMode(tMemBlockReferenceBase* block, void** userAddress, i32* status);
void tMemBlockReference_openSharedMemory(tMemBlockReferenceBase* block, char const* name, u32 size,
                                         tMemSharedMemoryFlags flags, i32* status);
void tMemBlockReference_closeSharedMemory(tMemBlockReferenceBase* block, i32* status);
void tMemBlockReference_copy(tMemBlockReferenceBase* destination, tMemBlockReferenceBase const* source, u32 size,
                             u32 destinationOffset, u32 sourceOffset, i32* status);
void tMemBlockReference_copy1(void* destination, tMemBlockReferenceBase const* source, u32 size, u32 destinationOffset,
                              u32 sourceOffset, i32* status);
void tMemBlockReference_copy2(tMemBlockReferenceBase* destination, void const* source, u32 size, u32 destinationOffset,
                              u32 sourceOffset, i32* status);
void tMemBlockReference_copy3(void* destination, void const* source, u32 size, u32 destinationOffset, u32 sourceOffset,
                              i32* status);
void tMemBlockReference_copy4(tMemBlockReferenceBase* destination, tMemBlockReferenceBase const* source,
                              u32 const* unused, u32 size, u32 destinationOffset, u32 sourceOffset, i32* status);
}
