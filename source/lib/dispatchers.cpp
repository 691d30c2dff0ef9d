#include "lib/zorlib.h"

#include <qvzor/text.h>

#include "lib/tServiceLock.h"
#include "log/moduleLog.h"

constinit tList<tLib::tDispatcherEntry> tLib::_dispatcherList;

namespace {

tLib::tDispatcherEntry* findEntry(iLib::iDispatcher const* dispatcher, tStatus& status)
{
   if (status.failed()) return nullptr;

   auto* const entry = tLib::_dispatcherList.find([=](auto const& each) { return each.dispatcher == dispatcher; });
   return entry ? entry : status.set(kStatusInvalidObject, nullptr);
}

} // namespace

iLib::iDispatcher::iDispatcher(char const* name, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (!name) status.set(kStatusInvalidObject);
   if (status.failed()) return;

   u32 const size = zorStrLen(name) + 1;
   _name.reset(new char[size]);
   if (_name)
      zorStrCpy(_name.get(), name, size);
   else
      status.set(kStatusMemoryFull);
}

void iLib::exportDispatcher(iDispatcher* dispatcher, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (!dispatcher || !dispatcher->getName()) return status.set(kStatusInvalidObject);

   tServiceLock held{tLib::_mutex, status};
   if (status.failed()) return;

   if (tLib::_findDispatcher(dispatcher->getName())) {
      logEvent(ZOR_LOCATION, kLogLevelWarning, "QV-ZOR::Library",
               "exportDispatcher() called to export an existing dispatcher: %s\n", dispatcher->getName());
      return status.set(kStatusDispatcherExists);
   }

   auto* const entry = new tLib::tDispatcherEntry{dispatcher};
   if (!entry) return status.set(kStatusMemoryFull);
   tLib::_dispatcherList.prepend(*entry);
}

void iLib::unexportDispatcher(iDispatcher* dispatcher, i32* callerStatus)
{
   tStatus status{callerStatus};
   tServiceLock held{tLib::_mutex, status};
   tLib::tDispatcherEntry* const entry = findEntry(dispatcher, status);
   if (!entry) return;

   entry->unlink();
   delete entry;
   status.overwrite(kStatusSuccess);
}

u32 iLib::isValidDispatcher(iDispatcher* dispatcher, i32& callerStatus)
{
   tStatus status{&callerStatus};
   tServiceLock held{tLib::_mutex, status};
   return findEntry(dispatcher, status) != nullptr;
}

iLib::iDispatcher* tLib::_findDispatcher(char const* name)
{
   auto* const entry =
      _dispatcherList.find([name](auto const& each) { return zorStrCmp(each.dispatcher->getName(), name) == 0; });
   return entry ? entry->dispatcher : nullptr;
}
