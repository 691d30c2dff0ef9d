#pragma once

#include <qvzor/new.h>
#include <qvzor/status.h>
#include <qvzor/vector.h>

#include <memory>

/// The plain-function form of a vector: one block, which the caller frees, with a `tList` and then the entries.
template <typename tList, typename tEntry>
tList* copyList(tSSVector<tEntry> const& entries, tStatus& status)
{
   if (entries.failed()) return status.set(kStatusMemoryFull, nullptr);

   void* const storage = _memNew(sizeof(tList) + entries.size() * sizeof(tEntry), kMemNonPaged);
   if (!storage) return status.set(kStatusMemoryFull, nullptr);

   auto* const list = ::new (storage) tList{};
   list->count = entries.size();
   std::uninitialized_copy(entries.begin(), entries.end(), list->entries());
   return list;
}
