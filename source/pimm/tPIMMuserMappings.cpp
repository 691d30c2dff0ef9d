/*
 * Maps memory for user processes through the operating system layer and remembers each mapping
 * until it is undone. Mappings are not counted: mapping one range twice makes two records, and
 * each has to be unmapped. Records come from `_recordHeap`, which has to be set before the first
 * mapping.
 */
#include "pimm/tPIMMuserMappings.h"

#include "pimm/tPIMMmemoryManager.h"

i32 tPIMMuserMappings::_mapMemoryToUserMode(void* address, u32 size, void*& userAddress)
{
   tMemoryManagerLock held;
   userAddress = nullptr;

   void* mapped = nullptr;
   uptr mapping = 0;
   i32 const status = _osMapToUserMode(address, size, mapped, mapping);
   if (status < 0) return status;

   auto* const record = new (_recordHeap, kMemNonPaged)
      tPIMMuserMappingRecord{{}, mapped, address, size, mapping, tAddressOwner::of(address)};
   if (!record) {
      // A mapping without a record could not be found again to undo it.
      _osUnmapFromUserMode(mapped, size, mapping);
      return kStatusMemoryFull;
   }
   _records.append(*record);
   userAddress = mapped;
   return kStatusSuccess;
}

i32 tPIMMuserMappings::_unmapMemoryFromUserMode(void*& userAddress)
{
   tMemoryManagerLock held;
   tAddressOwner const owner = tAddressOwner::of(userAddress);
   auto* const record =
      _records.find([&](auto const& mapped) { return mapped.userAddress == userAddress && mapped.owner == owner; });
   if (!record) return kStatusInvalidObject;

   userAddress = nullptr;
   return _remove(*record);
}

i32 tPIMMuserMappings::_unmapAllUserMappings(tAddressKind kind, u32 processId)
{
   tMemoryManagerLock held;
   tStatus status;
   for (tPIMMuserMappingRecord& record : _records) {
      if (record.owner == tAddressOwner{kind, processId}) status.set(_remove(record));
   }
   return status.code();
}

void tPIMMuserMappings::_dropMappingsWithin(void const* start, u32 size)
{
   tMemoryManagerLock held;
   for (tPIMMuserMappingRecord& record : _records) {
      // Compares the memory behind the mapping, since the user address can lie elsewhere.
      if (liesWithin(record.address, start, size)) _remove(record);
   }
}

i32 tPIMMuserMappings::_remove(tPIMMuserMappingRecord& record)
{
   i32 const status = _osUnmapFromUserMode(record.userAddress, record.size, record.mapping);
   // The record goes even when unmapping fails, so a second attempt finds nothing.
   deleteListedRecord(record);
   return status;
}
