#include "lib/zorlib.h"

#include <qvzor/string.h>
#include <qvzor/text.h>

#include "lib/tLibTPKernel.h"
#include "lib/tServiceLock.h"

#include <utility>

struct tLib::tLibraryEntry : tListLink {
   explicit tLibraryEntry(char const* loadedFrom) : address{loadedFrom} {}

   tSSString address;
   tOwned<iLib> library;
   u32 references = 1;
};

constinit iSync* tLib::_mutex = nullptr;
constinit tList<tLib::tLibraryEntry> tLib::_libraryList;

namespace {

constexpr u32 kSchemeLength = 6;
constexpr std::string_view kSeparator = "://";
constexpr std::string_view kLocalHost = "localhost";
constexpr std::string_view kReservedName = "QVZORU";

i32 checkAddress(char const* address)
{
   if (!address) return kStatusMalformedAddress;

   auto const hasScheme = [address](char const* scheme) { return zorStrniCmp(address, scheme, kSchemeLength) == 0; };
   if (hasScheme("zorptp")) return kStatusNotSupported;
   if (!hasScheme("zorktp") && !hasScheme("zorltp")) return kStatusMalformedAddress;

   std::string_view rest{address + kSchemeLength};
   auto const take = [&rest](std::string_view expected) {
      bool const found = rest.starts_with(expected);
      if (found) rest.remove_prefix(expected.size());
      return found;
   };
   if (!take(kSeparator)) return kStatusMalformedAddress;
   if (!take(kLocalHost)) return kStatusNotSupported;
   return take("/") && !rest.empty() && rest != kReservedName ? kStatusSuccess : kStatusMalformedAddress;
}

iLib* loadNew(char const* address, tStatus& status)
{
   tOwned<tLib::tLibraryEntry> entry{new tLib::tLibraryEntry{address}};
   if (entry && !entry->address.failed()) entry->library.reset(new tLibTPKernel{entry->address.c_str(), status});
   if (!entry || !entry->library) status.set(kStatusMemoryFull);
   if (status.failed()) return nullptr;

   tLib::_libraryList.prepend(*entry);
   return entry.release()->library.get();
}

/// The entry leaves the list first, because the module's shutdown code may load and unload others.
void unload(tLib::tLibraryEntry& entry)
{
   entry.unlink();
   delete &entry;
}

} // namespace

i32 tLib::init(void*)
{
   tStatus status;
   _mutex = syncOpen({.species = iSync::kMutex, .flags = kSyncRecursive}, status);
   return status.code();
}

i32 tLib::cleanup(void*)
{
   tStatus status;
   if (tServiceLock held{_mutex, status}; status.succeeded()) {
      while (tLibraryEntry* const entry = _libraryList.first()) unload(*entry);
      for (tDispatcherEntry& entry : _dispatcherList) unexportDispatcher(entry.dispatcher, status);
   }
   syncClose(std::exchange(_mutex, nullptr));
   return status.code();
}

char const* tLib::_nameIn(char const* address)
{
   return address + kSchemeLength + kSeparator.size() + kLocalHost.size() + 1;
}

u32 tLib::get(tAttrib attribute, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (attribute != kAttribTransport) status.set(kStatusInvalidAttribute);
   return status.succeeded() ? _transport() : 0;
}

void tLib::set(tAttrib, u32, i32* status) { tStatus{status}.set(kStatusInvalidAttribute); }

u32 libQueryLoad(iLib::tParamLoad const& parameter, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.succeeded()) status.set(checkAddress(parameter.address));
   return status.succeeded() ? kLibLoadable : 0;
}

iLib* libLoad(iLib::tParamLoad const& parameter, i32* callerStatus)
{
   tStatus status{callerStatus};
   libQueryLoad(parameter, status);
   tServiceLock held{tLib::_mutex, status};
   if (status.failed()) return nullptr;

   auto* const loaded = tLib::_libraryList.find(
      [&](tLib::tLibraryEntry const& entry) { return zorStriCmp(entry.address.c_str(), parameter.address) == 0; });
   if (!loaded || (parameter.flags & iLib::kLoadNewInstance) == iLib::kLoadNewInstance)
      return loadNew(parameter.address, status);

   ++loaded->references;
   return loaded->library.get();
}

void libUnload(iLib* library, i32* callerStatus)
{
   tStatus status{callerStatus};
   tServiceLock held{tLib::_mutex, status};
   if (status.failed()) return;

   auto* const loaded =
      tLib::_libraryList.find([library](tLib::tLibraryEntry const& entry) { return entry.library.get() == library; });
   if (!loaded) return status.set(kStatusInvalidObject);

   if (--loaded->references == 0) unload(*loaded);
   status.overwrite(kStatusSuccess);
}
