#pragma once

#include <qvzor/core/busHeap.h>
#include <qvzor/status.h>

/// A list on the bus manager's heap that runs from its head to its tail in ascending priority. It is read from the
/// tail, which gives the highest priority first and, among equals, the oldest. It takes no lock.
template <typename T>
class tPriorityQueue {
public:
   /// The data comes first, so that a pointer to it leads back to the entry.
   struct tEntry : T {
      tPriorityQueue* owner = nullptr;
      tEntry* towardHead = nullptr;
      tEntry* towardTail = nullptr;
      u32 priority = 0;
   };

   static void* operator new(std::size_t size) noexcept { return _busAllocate(size); }
   static void operator delete(void* queue) { _busFree(queue); }

   tPriorityQueue() = default;
   tPriorityQueue(tPriorityQueue const&) = delete;
   tPriorityQueue& operator=(tPriorityQueue const&) = delete;

   virtual ~tPriorityQueue()
   {
      while (tEntry* entry = _tail) remove(entry, true);
   }

   /// The entry of the highest priority, or null.
   tEntry* getNextEntry() const { return _tail; }

   /// The entry that follows `entry`. Given null, it steps the queue's own cursor instead, which answers null once
   /// between two rounds.
   virtual tEntry* getNextEntry(tEntry*& entry)
   {
      if (entry) return entry->owner == this ? entry->towardHead : nullptr;
      return std::exchange(_cursor, _cursor ? _cursor->towardHead : _tail);
   }

   /// Files `data` in `entry`, which is one that `remove` has left over, or null for a new one.
   i32 insert(tEntry*& entry, T const& data, u32 priority)
   {
      if (entry && entry->owner != this) return kStatusInvalidObject;
      if (entry && _isLinked(*entry)) return kStatusAlreadyExists;
      if (!entry) entry = _newEntry();
      if (!entry) return kStatusMemoryFull;

      static_cast<T&>(*entry) = data;
      entry->priority = priority;

      tEntry* higher = _head;
      while (higher && higher->priority < priority) higher = higher->towardTail;
      tEntry* const lower = higher ? higher->towardHead : _tail;
      _join(lower, entry);
      _join(entry, higher);
      return kStatusSuccess;
   }

   /// Takes the entry out. With `free` it also frees it and clears the pointer.
   i32 remove(tEntry*& entry, bool free)
   {
      if (!entry || entry->owner != this) return kStatusInvalidObject;

      if (_isLinked(*entry)) {
         if (_cursor == entry) _cursor = entry->towardHead;
         _join(std::exchange(entry->towardHead, nullptr), std::exchange(entry->towardTail, nullptr));
      }
      if (free) _deleteEntry(entry);
      return kStatusSuccess;
   }

private:
   tEntry* _newEntry()
   {
      void* const storage = _busAllocate(sizeof(tEntry));
      return storage ? ::new (storage) tEntry{{}, this} : nullptr;
   }

   static void _deleteEntry(tEntry*& entry) { _busFree(std::exchange(entry, nullptr)); }

   bool _isLinked(tEntry const& entry) const { return entry.towardHead || _head == &entry; }

   /// Makes neighbours of the two, where null stands for the queue's end.
   void _join(tEntry* lower, tEntry* higher)
   {
      (lower ? lower->towardTail : _head) = higher;
      (higher ? higher->towardHead : _tail) = lower;
   }

   tEntry* _tail = nullptr;
   tEntry* _cursor = nullptr;
   tEntry* _head = nullptr;
};
