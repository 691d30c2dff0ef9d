#pragma once

#include <qvzor/core/busHeap.h>

template <typename T>
class tPriorityQueue;

/// A small store of {key, subkey, value} records on the bus manager's heap. It owns no value and takes no lock.
///
/// A search meets the records from the largest key down, and the oldest first among those of one key.
class tSoup {
public:
   /// In a search, `kAnySubkey` matches every subkey, and together with `kAnyKey` every record.
   static constexpr u32 kAnyKey = 0;
   static constexpr uptr kAnySubkey = 0xFFFFFFFF;

   struct tSoupData {
      u32 key;
      uptr subkey;
      void* value;
   };

   static void* operator new(std::size_t size) noexcept { return _busAllocate(size); }
   static void operator delete(void* soup) { _busFree(soup); }

   tSoup() = default;
   ~tSoup();
   tSoup(tSoup const&) = delete;
   tSoup& operator=(tSoup const&) = delete;

   /// Returns kStatusInvalidValue for `kAnyKey` or `kAnySubkey`, kStatusInvalidObject for a null value,
   /// kStatusInvalidParameter when the pair is taken, kStatusMemoryFull, or 0.
   i32 add(u32 key, uptr subkey, void* value);

   /// The value of the first record that matches, or null. `remove` also takes the record out.
   void* locate(u32 key, uptr subkey) const;
   void* remove(u32 key, uptr subkey);

   /// The first record that matches, or null.
   tSoupData* _find(u32 key, uptr subkey) const;

   static tPIMMheapReference& _getHeap() { return _getBusManagerHeap(); }

private:
   tPriorityQueue<tSoupData>* _queue = nullptr;
};
