// The records that a driver's window and memory-reference pointers lead into, and the lists that a bus object keeps
// them in. The lists change under the bus manager's lock.
#pragma once

#include <qvzor/busMemory.h>

#include <utility>

struct tBusWindowResource {
   u64 handle; ///< the mapped address; the driver points here
   u64* mapping = nullptr;
   tBusWindowResource* next = nullptr;
};

struct tBusMappedMemory {
   tBusMemoryReference handle; ///< a copy of `original`; the driver points here
   tBusMemoryReference* original = nullptr;
   tBusMappedMemory* next = nullptr;
};

template <typename tRecord>
void addHolding(tRecord*& list, tRecord* record)
{
   record->next = list;
   list = record;
}

/// Takes out the record that `handle` points into, or returns null. Only addresses are compared, so a stale or foreign
/// handle is safe.
template <typename tRecord>
tRecord* takeHolding(tRecord*& list, void const* handle)
{
   for (tRecord** link = &list; *link; link = &(*link)->next) {
      if (&(*link)->handle == handle) return std::exchange(*link, (*link)->next);
   }
   return nullptr;
}
