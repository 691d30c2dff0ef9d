#include <qvzor/core/tDMAAttributeTable.h>

#include <algorithm>
#include <atomic>

template <typename tValue>
u32 tDMAAttributeTable<tValue>::_indexOf(u32 id)
{
   u32 const hint = _hintFor(id);
   if (hint < _entries.size() && _entries[hint].id == id) return hint;

   return u32(std::ranges::find(_entries, id, &tEntry::id) - _entries.begin());
}

template <typename tValue>
void tDMAAttributeTable<tValue>::add(tEntry const& entry, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;

   u32 const index = _indexOf(entry.id);
   bool const isNew = index == _entries.size();
   if (isNew) _entries.push_back(entry);
   if (_entries.failed()) return status.set(kStatusMemoryFull);

   if (!isNew) _markChanged(_entries[index], false);
   _entries[index] = entry;
   _entries[index].changed = false;
   _markChanged(_entries[index], entry.changed);
   _hintFor(entry.id) = u8(index);
}

/// Each step is one atomic change, so that the count always comes back to the number of marks.
template <typename tValue>
void tDMAAttributeTable<tValue>::_markChanged(tEntry& entry, bool changed)
{
   if (std::atomic_ref{entry.changed}.exchange(changed) != changed) changed ? ++_changedCount : --_changedCount;
}

// A hook may register attributes, which moves the entries but keeps their indexes.

template <typename tValue>
tValue tDMAAttributeTable<tValue>::_readWithHooks(u32 id, u32 access, i32* callerStatus)
{
   tStatus status{callerStatus};
   u32 const index = _indexOf(id);
   if (index == _entries.size()) return status.set(kWarningUnknownAttribute, tValue{});
   if (!(_entries[index].access & access)) return status.set(kWarningAttributeAccess, tValue{});

   tValue value = _entries[index].value;
   if (auto const hook = _entries[index].get) _entries[index].value = value = hook(_owner, value, status);
   tValue const result = status.failed() ? tValue{} : value;
   if (auto const hook = _entries[index].postGet) _entries[index].value = hook(_owner, value, status);
   return result;
}

template <typename tValue>
void tDMAAttributeTable<tValue>::write(u32 id, tValue const& value, u32 access, i32* callerStatus)
{
   tStatus status{callerStatus};
   u32 const index = _indexOf(id);
   if (index == _entries.size()) return status.set(kWarningUnknownAttribute);

   if (_entries[index].access & access) {
      if (auto const hook = _entries[index].preSet) hook(_owner, value, status);
      if (status.succeeded()) {
         _entries[index].value = value;
         _markChanged(_entries[index], true);
      }
      if (auto const hook = _entries[index].postSet) hook(_owner, value, status);
   } else {
      status.set(kWarningAttributeAccess);
   }
   if (access == nDMAAccess::kInternalSet) _markChanged(_entries[index], false);
}

template <typename tValue>
bool tDMAAttributeTable<tValue>::hasChanges() const
{
   return _changedCount != 0;
}

template <typename tValue>
void tDMAAttributeTable<tValue>::clearChanges()
{
   if (_changedCount == 0) return;
   for (tEntry& entry : _entries) _markChanged(entry, false);
}

template class tDMAAttributeTable<tDMAAttrVal>;
template class tDMAAttributeTable<u32>;
template class tDMAAttributeTable<u64>;
template class tDMAAttributeTable<tDMABlockReference>;
template class tDMAAttributeTable<void*>;
