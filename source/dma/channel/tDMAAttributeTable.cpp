#include <qvzor/core/tDMAAttributeTable.h>

#include <algorithm>

/// Ids come in short runs that start at multiples of 0x10000. This lays those runs side by side.
template <typename tValue>
u8& tDMAAttributeTable<tValue>::_hintFor(u32 id)
{
   constexpr u32 kRunShift = 16, kRunSpacing = 16;
   return _hints[(id + (id >> kRunShift) * kRunSpacing) % _hints.size()];
}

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
   if (index == _entries.size()) _entries.push_back(entry);
   if (_entries.failed()) return status.set(kStatusMemoryFull);

   _entries[index] = entry;
   _hintFor(entry.id) = u8(index);
}

// A hook may register attributes, which moves the entries but keeps their indexes.

template <typename tValue>
tValue tDMAAttributeTable<tValue>::read(u32 id, u32 access, i32* callerStatus)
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
         _entries[index].changed = true;
      }
      if (auto const hook = _entries[index].postSet) hook(_owner, value, status);
   } else {
      status.set(kWarningAttributeAccess);
   }
   if (access == nDMAAccess::kInternalSet) _entries[index].changed = false;
}

template <typename tValue>
bool tDMAAttributeTable<tValue>::hasChanges() const
{
   return std::ranges::any_of(_entries, &tEntry::changed);
}

template <typename tValue>
void tDMAAttributeTable<tValue>::clearChanges()
{
   for (tEntry& entry : _entries) entry.changed = false;
}

template class tDMAAttributeTable<tDMAAttrVal>;
template class tDMAAttributeTable<u32>;
template class tDMAAttributeTable<u64>;
template class tDMAAttributeTable<tDMABlockReference>;
template class tDMAAttributeTable<void*>;
