#pragma once

#include "bus/tAtomicCall.h"

#include <qvzor/core/tInterruptGroup.h>
#include <qvzor/status.h>
#include <qvzor/vector.h>

/// A list that an interrupt handler walks without a lock. It changes only inside an atomic operation of the group, and
/// never grows there: a larger copy is prepared outside and takes its place. Its owner serialises the changes.
template <typename T>
class tHandlerList : public tSSVector<T*, tSSBusManagerAllocator<T*>> {
public:
   static void* operator new(std::size_t size) noexcept { return _busAllocate(size); }
   static void operator delete(void* list) { _busFree(list); }

   /// A list of one element, or null when memory runs out.
   static tHandlerList* create(T* element)
   {
      tHandlerList* const list = _withRoomFor(1);
      if (list) list->push_back(element);
      return list;
   }

   /// May replace `list`. Returns a status.
   static i32 insertAtomically(tInterruptGroup& group, tHandlerList*& list, u32 index, T* element)
   {
      if (list->size() < list->capacity()) return _change(group, [&] { list->insert(list->begin() + index, element); });

      tHandlerList* spare = _withRoomFor(2 * list->capacity());
      if (!spare) return kStatusMemoryFull;

      spare->insert(spare->end(), list->data(), list->size());
      spare->insert(spare->begin() + index, element);
      i32 const result = _change(group, [&] { std::swap(list, spare); });
      delete spare;
      return result;
   }

   i32 removeAtomically(tInterruptGroup& group, T* element)
   {
      return _change(group, [&] { this->remove(element); });
   }

   /// For a list that the hardware handler no longer reaches. A pass that a thread runs under the lock still may.
   static void destroy(tInterruptGroup& group, tHandlerList*& list)
   {
      tHandlerList* const old = list;
      if (_change(group, [&] { list = nullptr; }) < 0) list = nullptr;
      delete old;
   }

private:
   using tSSVector<T*, tSSBusManagerAllocator<T*>>::tSSVector;

   static tHandlerList* _withRoomFor(u32 capacity)
   {
      auto* const list = new tHandlerList(capacity);
      if (list && !list->failed()) return list;

      delete list;
      return nullptr;
   }

   template <typename tChange>
   static i32 _change(tInterruptGroup& group, tChange change)
   {
      tAtomicCall operation{[&] {
         change();
         return kStatusSuccess;
      }};
      return group.runAtomicOperation(operation);
   }
};
