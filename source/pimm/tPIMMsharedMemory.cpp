/*
 * Keeps named memory blocks, with one node for each time a block is opened. Opening looks the name
 * up in a hash table; a record's count equals the number of its open nodes, and closing the last
 * one deletes the record and with it the name. A new name takes two calls: the first reports that
 * it is free, the second brings the block. The name table has to exist before the first open.
 */
#include "pimm/tPIMMsharedMemory.h"

#include "pimm/tPIMMmemoryManager.h"

#include <qvzor/text.h>
#include <qvzor/thread.h>

namespace {

constexpr u32 kLongestName = 255;

} // namespace

/// The link is the record's place in a bucket of the name table.
struct tPIMMsharedMemoryRecord : tListLink {
   tPIMMsharedMemoryRecord(char const* blockName, u32 blockSize, tAddressKind blockKind, tMemBlockReferenceBase shared)
      : size{blockSize}, kind{blockKind}, block{shared}
   {
      zorStrCpy(name, blockName, sizeof name);
   }

   // Zero only until the first `_addOpen`, which `_enter` calls before the name can be found.
   u32 references = 0;
   u32 size;
   tAddressKind kind;
   tMemBlockReferenceBase block;
   char name[kLongestName + 1];
};

/// Names count as far as a record keeps them, so that a longer one finds its block again.
class tPIMMsharedMemoryNameTable {
public:
   tPIMMsharedMemoryRecord* find(char const* name)
   {
      return _bucketOf(name).find([&](auto const& record) { return zorStrnCmp(record.name, name, kLongestName) == 0; });
   }

   void enter(tPIMMsharedMemoryRecord& record) { _bucketOf(record.name).append(record); }

private:
   using tPIMMsharedMemoryBucket = tList<tPIMMsharedMemoryRecord>;

   static constexpr u32 kBucketCount = 101;
   static constexpr u32 kHashShift = 3;

   tPIMMsharedMemoryBucket& _bucketOf(char const* name)
   {
      u32 hash = 0;
      // Stops where a stored name is cut, so a name of 300 characters and its stored 255 land in
      // one bucket. For "ab" the hash goes 97, then 778, which is bucket 71.
      for (u32 i = 0; i < kLongestName && name[i] != '\0'; ++i) hash ^= (hash << kHashShift) ^ i ^ u8(name[i]);
      return _buckets[hash % kBucketCount];
   }

   tPIMMsharedMemoryBucket _buckets[kBucketCount];
};

i32 tPIMMsharedMemory::_createNameTable()
{
   _names = newManagerRecord<tPIMMsharedMemoryNameTable>();
   return _names ? kStatusSuccess : kStatusMemoryFull;
}

void tPIMMsharedMemory::_destroyNameTable() { delete std::exchange(_names, nullptr); }

i32 tPIMMsharedMemory::_openSharedMemory(char const* name, u32 size, tMemSharedMemoryFlags flags, tAddressKind kind,
                                         tMemBlockReferenceBase& block)
{
   tMemoryManagerLock held;
   tPIMMsharedMemoryRecord* const record = _names->find(name);
   if (!record) {
      if (!(flags & kMemSharedCreate)) return kStatusNotPresent;
      // Nothing is entered for an empty block. If the name gets taken before the caller returns
      // with its block, the checks below turn that block down.
      return block.empty() ? kWarningCreated : _enter(name, size, kind, block);
   }

   if (flags & kMemSharedExclusive) return kStatusAlreadyExists;
   // A smaller request opens the whole block: a record of 4096 bytes serves 1000 but not 5000.
   if (record->size < size || record->kind != kind) return kStatusNotPresent;
   if (!block.empty() && block != record->block) return kStatusNotPresent;

   i32 const status = _addOpen(*record);
   if (status >= 0) block = record->block;
   return status;
}

i32 tPIMMsharedMemory::_enter(char const* name, u32 size, tAddressKind kind, tMemBlockReferenceBase block)
{
   tOwned<tPIMMsharedMemoryRecord> record{newManagerRecord<tPIMMsharedMemoryRecord>(name, size, kind, block)};
   if (!record) return kStatusNotPossible;

   i32 const status = _addOpen(*record);
   // The table takes over the record only now; after a failed open, `tOwned` still deletes it.
   if (status >= 0) _names->enter(*record.release());
   return status;
}

i32 tPIMMsharedMemory::_addOpen(tPIMMsharedMemoryRecord& record)
{
   auto* const open = newManagerRecord<tPIMMsharedMemoryOpenNode>(record, tProcessUtility::getCurrentProcessId());
   if (!open) return kStatusMemoryFull;

   _opens.append(*open);
   ++record.references;
   return kStatusSuccess;
}

i32 tPIMMsharedMemory::_closeSharedMemory(tMemBlockReferenceBase block)
{
   tMemoryManagerLock held;
   u32 const caller = tProcessUtility::getCurrentProcessId();
   auto* const found = _opens.find([&](auto const& open) {
      // Any process may close an open of a kernel block, whoever made it; for other kinds only the
      // opener matches.
      return open.record.block == block && (open.record.kind == kAddressKernel || open.processId == caller);
   });
   return found ? _close(*found) : kStatusNotPresent;
}

void tPIMMsharedMemory::_closeAllSharedMemory(tAddressKind kind, u32 processId)
{
   tMemoryManagerLock held;
   for (tPIMMsharedMemoryOpenNode& open : _opens) {
      if (open.record.kind == kind && (kind == kAddressKernel || open.processId == processId)) _close(open);
   }
}

i32 tPIMMsharedMemory::_close(tPIMMsharedMemoryOpenNode& open)
{
   // Fetched first, because the node that holds the reference is deleted next.
   tPIMMsharedMemoryRecord& record = open.record;
   deleteListedRecord(open);
   if (--record.references != 0) return kStatusSuccess;

   deleteListedRecord(record);
   return kWarningRemoved;
}
