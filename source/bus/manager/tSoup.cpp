/*
 * Files values under pairs of key and subkey in a priority queue, with the key as the priority.
 * The first `add` makes the queue; `add`, `locate` and `remove` share `_find`, which reads from
 * the highest key down.
 */
#include <qvzor/core/tSoup.h>

#include "bus/manager/tPriorityQueue.h"

using tQueue = tPriorityQueue<tSoup::tSoupData>;

tSoup::~tSoup() { delete _queue; }

i32 tSoup::add(u32 key, uptr subkey, void* value)
{
   if (key == kAnyKey || subkey == kAnySubkey) return kStatusInvalidValue;
   if (!value) return kStatusInvalidObject;
   if (_find(key, subkey)) return kStatusInvalidParameter;

   if (!_queue) _queue = new tQueue;
   if (!_queue) return kStatusMemoryFull;

   tQueue::tEntry* entry = nullptr;
   return _queue->insert(entry, {key, subkey, value}, key);
}

void* tSoup::locate(u32 key, uptr subkey) const
{
   tSoupData const* const record = _find(key, subkey);
   return record ? record->value : nullptr;
}

void* tSoup::remove(u32 key, uptr subkey)
{
   auto* entry = static_cast<tQueue::tEntry*>(_find(key, subkey));
   if (!entry) return nullptr;

   void* const value = entry->value;
   _queue->remove(entry, true);
   return value;
}

tSoup::tSoupData* tSoup::_find(u32 key, uptr subkey) const
{
   tQueue::tEntry* entry = _queue ? _queue->getNextEntry() : nullptr;
   if (key == kAnyKey) return subkey == kAnySubkey ? entry : nullptr;

   // Keys descend, so the search can end at the first smaller one: looking for 5 among 9, 5 and 3,
   // it gives up at 3. `kAnySubkey` yields the key's oldest record.
   for (; entry && entry->key >= key; entry = _queue->getNextEntry(entry)) {
      if (entry->key == key && (subkey == kAnySubkey || entry->subkey == subkey)) return entry;
   }
   return nullptr;
}
