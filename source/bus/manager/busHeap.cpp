#include <qvzor/core/busHeap.h>

#include <qvzor/core/tBusManager.h>
#include <qvzor/status.h>
#include <qvzor/sync.h>

tPIMMheapReference& _getBusManagerHeap() { return sBusManager->getHeap(); }

void* _busAllocate(std::size_t size) { return operator new[](size, _getBusManagerHeap(), kPIMMNonPaged); }

void* _busAllocateZeroed(std::size_t size) { return operator new[](size, _getBusManagerHeap(), kPIMMZeroFill); }

void _busFree(void* storage) { _memDelete(storage); }

/// What operator new knows of a registered object. It lies just before the object, where no form of initialisation
/// of the object, nor any constructor, can reach it.
struct alignas(8) tBusRegisteredBaseClass::tFiling {
   u32 key;
   u32 referenceCount;
   u32 id;
};

tBusRegisteredBaseClass::tFiling& tBusRegisteredBaseClass::_filing() { return reinterpret_cast<tFiling*>(this)[-1]; }

void* tBusRegisteredBaseClass::operator new(std::size_t size, u32 key, u32 id) noexcept
{
   if (key == 0) return nullptr;

   tScopedLock held{sBusManager->_getLock()};
   if (!held.isHeld()) return nullptr;
   auto* const filing = static_cast<tFiling*>(_busAllocateZeroed(sizeof(tFiling) + size));
   if (!filing) return nullptr;

   void* const object = filing + 1;
   if (id != kUnfiled &&
       sBusManager->_addRegisteredObject(key, id, static_cast<tBusRegisteredBaseClass*>(object)) != kStatusSuccess) {
      _busFree(filing);
      return nullptr;
   }
   *filing = {.key = key, .referenceCount = 1, .id = id};
   return object;
}

void tBusRegisteredBaseClass::operator delete(void* object)
{
   if (object) _busFree(static_cast<tFiling*>(object) - 1);
}

tBusRegisteredBaseClass* tBusRegisteredBaseClass::_find(u32 key, u32 id)
{
   if (key == 0 || id == kUnfiled) return nullptr;

   tScopedLock held{sBusManager->_getLock(), kUntilHeld};
   tBusRegisteredBaseClass* const object = sBusManager->_findRegisteredObject(key, id);
   if (object) ++object->_filing().referenceCount;
   return object;
}

void tBusRegisteredBaseClass::destroy(tBusRegisteredBaseClass* object)
{
   if (!object) return;

   // A reference that is given back must not stay counted.
   tScopedLock held{sBusManager->_getLock(), kUntilHeld};
   tFiling& filing = object->_filing();
   if (filing.referenceCount > 1) {
      --filing.referenceCount;
      return;
   }

   if (filing.id != kUnfiled) sBusManager->_removeRegisteredObject(filing.key, filing.id);
   delete object;
}
