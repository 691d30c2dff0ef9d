#include "initcln/initcln.h"

#include "initcln/environment.h"
#include "log/moduleLog.h"

#include <qvzor/status.h>
#include <qvzor/version.h>

char const* const initClnEventString[] = {"kInitClnPackage", "kInitCln1stProcess", "kInitClnEveryProcess",
                                          "kInitClnEveryThread"};

namespace {

constexpr tInitClnEvent kLastLevelRun = kInitClnEveryProcess;

bool sIsFinishProcessAttached = false;

tInitClnEntry const* firstEntry(tInitClnEvent event) { return gInitClnTableDirectory[event] + 1; }

void announcePackage()
{
   char version[32];
   zorGetCurrentVersion().toStringInterface(version);
   pkgModulePackageEventLog(0, "qvzor", version, "initMgr", &initMgr);
}

void cleanupLevelsFrom(i32 highest)
{
   for (i32 level = highest; level >= kInitClnPackage; --level) cleanupMgr(tInitClnEvent(level));
}

} // namespace

void pkgModulePackageEventLog(...) {}

i32 initMgr(tInitClnEvent event)
{
   if (event == kInitClnPackage) announcePackage();

   i32 status = kStatusSuccess;
   for (auto const* entry = firstEntry(event); entry->name; ++entry) {
      if (!entry->init) continue;
      status = entry->init(entry->initArgument);
      if (status >= 0) continue;

      ZOR_LOG_FAILURE("%s: Init %s: %s: failed! status=%d\n", gInitClnEnvironmentString, initClnEventString[event],
                      entry->name, status);
      cleanupEntries(event, entry - 1);
      break;
   }
   return status;
}

i32 cleanupEntries(tInitClnEvent event, tInitClnEntry const* from)
{
   i32 status = kStatusSuccess;
   for (auto const* entry = from; entry->name; --entry) {
      if (!entry->cleanup) continue;
      status = entry->cleanup(entry->cleanupArgument);
      if (status < 0) {
         ZOR_LOG_FAILURE("%s: Cleanup %s: %s: failed! status=%d\n", gInitClnEnvironmentString,
                         initClnEventString[event], entry->name, status);
      }
   }
   return status;
}

i32 cleanupMgr(tInitClnEvent event)
{
   auto const* end = firstEntry(event);
   while (end->name) ++end;
   return cleanupEntries(event, end - 1);
}

void processAttach()
{
   for (i32 level = kInitClnPackage; level <= kLastLevelRun; ++level) {
      if (initMgr(tInitClnEvent(level)) >= 0) continue;
      cleanupLevelsFrom(level - 1);
      abortStartUp();
   }
   sIsFinishProcessAttached = true;
}

void processDetach()
{
   if (!sIsFinishProcessAttached) return;
   sIsFinishProcessAttached = false;
   cleanupLevelsFrom(kLastLevelRun);
}

/// The module's only static object with a constructor. Every other static is constant-initialised, so the order in
/// which the loader runs constructors cannot matter.
class tQVZORInitCleanup {
public:
   tQVZORInitCleanup() { processAttach(); }
   ~tQVZORInitCleanup() { processDetach(); }
};

static tQVZORInitCleanup sQVZORDllMain;
