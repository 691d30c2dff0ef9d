#pragma once

#include "pimm/tAddressOwner.h"

#include <qvzor/core/tList.h>

class tPIMMheap;

struct tPIMMuserMappingRecord : tListLink {
   void* userAddress;
   void const* address; ///< What is mapped.
   u32 size;
   uptr mapping; ///< The operating system's handle.
   tAddressOwner owner;
};

/// The memory that is mapped into user processes, one record for each mapping. The operations take the memory manager's
/// mutex and return a status.
class tPIMMuserMappings {
public:
   /// `userAddress` is null after a failure.
   i32 _mapMemoryToUserMode(void* address, u32 size, void*& userAddress);

   /// Clears `userAddress`, unless it is not mapped.
   i32 _unmapMemoryFromUserMode(void*& userAddress);

   i32 _unmapAllUserMappings(tAddressKind kind, u32 processId);

   /// Undoes the mappings of memory that is going back to the operating system.
   void _dropMappingsWithin(void const* start, u32 size);

   tPIMMheap* _recordHeap = nullptr;

private:
   static i32 _remove(tPIMMuserMappingRecord& record);

   tList<tPIMMuserMappingRecord> _records;
};
