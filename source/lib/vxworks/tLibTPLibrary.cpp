#include "lib/tLibTPLibrary.h"

#include <qvzor/string.h>
#include <qvzor/sync.h>

#include <vx/files.h>
#include <vx/loader.h>

#include <utility>

namespace {

constexpr char kSystemDirectory[] = "/c/kelda/system/";
constexpr char kModuleExtension[] = ".out";

/// What the module that is being loaded has reported about its start. The library lock guards it and the count.
i32 sSSPackageClientLoadStatus = kStatusSuccess;

/// Counts a load for as long as it lasts. Loads nest, since a module may load another while it starts.
struct tAutoIncrementCount {
   tAutoIncrementCount() { ++sLibLoadReentrancyCount; }
   ~tAutoIncrementCount() { --sLibLoadReentrancyCount; }

   static inline i32 sLibLoadReentrancyCount = 0;
};

int openForReading(char const* path) { return nVx::open(path, nVx::kOpenReadOnly, 0); }

int openModuleFile(char const* name)
{
   std::string_view const given{name};
   if (given.find('/') != given.npos) return openForReading(name);

   tSSString path{kSystemDirectory};
   u32 const directoryLength = path.length();
   path += name;
   if (given.find(kModuleExtension) == given.npos) path += kModuleExtension;
   if (path.failed()) return nVx::kError;

   int const descriptor = openForReading(path.c_str() + directoryLength);
   return descriptor != nVx::kError ? descriptor : openForReading(path.c_str());
}

nVx::tModuleId loadModuleFile(char const* name)
{
   int const descriptor = openModuleFile(name);
   if (descriptor == nVx::kError) return nullptr;

   nVx::tModuleId const module = nVx::loadModule(descriptor, nVx::kLoadGlobalSymbols);
   nVx::close(descriptor);
   return module;
}

} // namespace

tLibTPLibrary::tLibTPLibrary(char const* address, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;

   // This module's report must neither be blamed on the module that is loading it nor wipe out that one's.
   tAutoIncrementCount const loading;
   i32 const outerReport = std::exchange(sSSPackageClientLoadStatus, kStatusSuccess);

   _moduleId = loadModuleFile(_nameIn(address));
   if (!_moduleId || sSSPackageClientLoadStatus < 0) {
      status.set(kStatusModuleNotFound);
      _unloadModule(nullptr);
      sSSPackageClientLoadStatus = kStatusSuccess;
   }
   sSSPackageClientLoadStatus = mergeStatus(outerReport, sSSPackageClientLoadStatus);
}

tLibTPLibrary::~tLibTPLibrary() { _unloadModule(nullptr); }

void* tLibTPLibrary::getFunction(char const* name, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return nullptr;

   void* function = nullptr;
   nVx::tSymbolType type;
   bool const found = name && nVx::symFindByNameAndType(nVx::sysSymTbl, name, &function, &type, nVx::kSymbolCode,
                                                        nVx::kSymbolCode) == nVx::kOk;
   return found && function ? function : status.set(kStatusSymbolNotFound, nullptr);
}

void tLibTPLibrary::_unloadModule(i32* status)
{
   auto const module = static_cast<nVx::tModuleId>(std::exchange(_moduleId, nullptr));
   if (module && nVx::unldByModuleId(module, 0) != nVx::kOk) tStatus{status}.set(kStatusModuleUnloadFailed);
}

void libSetSSPackageClientLoadStatus(i32 status)
{
   tScopedLock held{tLib::_mutex};

   // The module was loaded by other means, so there is no load that could fail in its place.
   if (status < 0 && tAutoIncrementCount::sLibLoadReentrancyCount == 0) {
      held.release();
      nVx::abort();
   }
   sSSPackageClientLoadStatus = mergeStatus(sSSPackageClientLoadStatus, status);
}
