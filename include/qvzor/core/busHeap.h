// Objects and containers that live on the bus manager's heap. Threads only, while the bus manager exists.
#pragma once

#include <qvzor/allocator.h>

tPIMMheapReference& _getBusManagerHeap();

/// Storage on the bus manager's heap, or null when memory runs out. The first form is non-paged.
void* _busAllocate(std::size_t size);
void* _busAllocateZeroed(std::size_t size);

/// Null is ignored.
void _busFree(void* storage);

/// Base of plain objects. `new` gives zero-filled storage, or null.
class tBusUnregisteredBaseClass {
public:
   static void* operator new(std::size_t size) noexcept { return _busAllocateZeroed(size); }
   static void operator delete(void* object) { _busFree(object); }

   virtual ~tBusUnregisteredBaseClass() = default;
};

/// Base of shared objects that are counted, and found again by a four-character key and an id:
///
///     auto* thing = static_cast<tThing*>(tBusRegisteredBaseClass::_find(kThingKey, id));
///     if (!thing) thing = new (kThingKey, id) tThing;
///     ...
///     tBusRegisteredBaseClass::destroy(thing);
///
/// It must be the first base, and every object of it is made by its `operator new`.
class tBusRegisteredBaseClass {
public:
   /// The id of an object that is counted but cannot be found.
   static constexpr u32 kUnfiled = 0xFFFFFFFF;

   /// Zero-filled storage with one reference. Null for key 0, for a key and id that are taken, without memory, or when
   /// the manager's lock cannot be had.
   static void* operator new(std::size_t size, u32 key, u32 id) noexcept;
   static void operator delete(void* object);

   /// The object with one more reference, or null.
   static tBusRegisteredBaseClass* _find(u32 key, u32 id);

   /// Drops one reference; the last deletes the object. Null is ignored.
   static void destroy(tBusRegisteredBaseClass* object);

   tBusRegisteredBaseClass(tBusRegisteredBaseClass const&) = delete;
   tBusRegisteredBaseClass& operator=(tBusRegisteredBaseClass const&) = delete;

protected:
   tBusRegisteredBaseClass() = default;
   virtual ~tBusRegisteredBaseClass() = default;

private:
   struct tFiling;

   tFiling& _filing();
};

/// The allocator of a `tSSVector` that keeps its elements on the bus manager's heap.
template <typename T>
class tSSBusManagerAllocator : public tSSAllocatorBase<T> {
public:
   T* allocate(u32 count, void const* /*hint*/ = nullptr) const
   {
      return static_cast<T*>(_busAllocate(this->_bytesFor(count)));
   }
};
