#include <qvzor/core/busHeap.h>

#include <qvzor/core/tBusManager.h>
#include <qvzor/status.h>
#include <qvzor/sync.h>

tPIMMheapReference& _getBusManagerHeap() { return sBusManager->getHeap(); }

void* _busAllocate(std::size_t size) { return operator new[](size, _getBusManagerHeap(), kPIMMNonPaged); }

void* _busAllocateZeroed(std::size_t size) { return operator new[](size, _getBusManagerHeap(), kPIMMZeroFill); }

void _busFree(void* storage) { _memDelete(storage); }

void* tBusRegisteredBaseClass::operator new(std::size_t size, u32 key, u32 id) noexcept
{
   if (key == 0) return nullptr;

   tScopedLock held{sBusManager->_getLock()};
   auto* const object = static_cast<tBusRegisteredBaseClass*>(_busAllocateZeroed(size));
   if (!object) return nullptr;

   if (id != kUnfiled && sBusManager->_addRegisteredObject(key, id, object) != kStatusSuccess) {
      _busFree(object);
      return nullptr;
   }
   object->_key = key;
   object->_id = id;
   object->_referenceCount = 1;
   return object;
}

tBusRegisteredBaseClass* tBusRegisteredBaseClass::_find(u32 key, u32 id)
{
   if (key == 0 || id == kUnfiled) return nullptr;

   tScopedLock held{sBusManager->_getLock()};
   tBusRegisteredBaseClass* const object = sBusManager->_findRegisteredObject(key, id);
   if (object) ++object->_referenceCount;
   return object;
}

void tBusRegisteredBaseClass::destroy(tBusRegisteredBaseClass* object)
{
   if (!object) return;

   tScopedLock held{sBusManager->_getLock()};
   if (--object->_referenceCount != 0) return;

   if (object->_id != kUnfiled) sBusManager->_removeRegisteredObject(object->_key, object->_id);
   delete object;
}
