#include "sync/tInPlaceMutex.h"

#include "sync/vxworks/tSyncVxWorks.h"

#include <memory>
#include <utility>

i32 tInPlaceMutex::open(char const* name)
{
   static_assert(sizeof(tSyncVxWorksMutex) <= sizeof _memory && alignof(tSyncVxWorksMutex) <= alignof(uptr));

   tStatus status;
   _mutex = new (_memory) tSyncVxWorksMutex{{.flags = name ? kSyncNamed : 0, .name = name}, status};
   if (status.failed()) close();
   return status.code();
}

void tInPlaceMutex::close()
{
   if (_mutex) std::destroy_at(std::exchange(_mutex, nullptr));
}

// Every heap operation comes through these two, so they name the class and spare the virtual call.

void tInPlaceMutex::acquire()
{
   if (_mutex) static_cast<tSyncVxWorksMutex*>(_mutex)->acquire(kWaitForever, nullptr);
}

void tInPlaceMutex::release()
{
   if (_mutex) static_cast<tSyncVxWorksMutex*>(_mutex)->release(nullptr);
}
