// Start-up and shutdown. The module has no entry point: a static object attaches it when it is loaded and detaches it
// when it is unloaded, by walking one table of services for each level.
#pragma once

#include <qvzor/types.h>

enum tInitClnEvent : i32 {
   kInitClnPackage,
   kInitCln1stProcess,
   kInitClnEveryProcess,
   kInitClnEveryThread, ///< Never run.
   kInitClnEventCount
};

/// One service. A table begins and ends with a row without a name, which stops a walk in either direction.
struct tInitClnEntry {
   using tFunction = i32 (*)(void* argument);

   char const* name;
   tFunction init;
   void* initArgument;
   tFunction cleanup;
   void* cleanupArgument;
};

extern tInitClnEntry const* gInitClnTableDirectory[kInitClnEventCount];
extern char const* const initClnEventString[kInitClnEventCount];

/// Starts a level's services in order. If one fails, stops those before it again and returns its status.
i32 initMgr(tInitClnEvent event);

/// Stops a level's services, last first, whatever they answer. Returns the status of the last one called.
i32 cleanupMgr(tInitClnEvent event);

/// The same, from one row back to the top of its table.
i32 cleanupEntries(tInitClnEvent event, tInitClnEntry const* from);

/// Starts all levels. If one fails, stops everything that had started and aborts.
void processAttach();

/// Stops all levels, if they were started.
void processDetach();

/// Told of each start of the package. This target records nothing.
void pkgModulePackageEventLog(...);
