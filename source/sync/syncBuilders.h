// What the platform's half of the synchronisation service supplies.
#pragma once

#include <qvzor/sync.h>

/// The "sync" row of the init tables. `syncInit` answers 1, or 0 when it could not learn the length of a tick.
i32 syncInit(void*);
i32 syncCleanUp(void*);

/// A builder answers null, and leaves the status alone, when there is no memory for the object. It may also answer a
/// half-built object with an error. The first four answer the object of the parameter's token, if it names one.
iSync* syncUKMutexBuilder(iSync::tParam const& param, i32* status);
iSync* syncUKSemaphoreBuilder(iSync::tParam const& param, i32* status);
iSync* syncUKEventAutoBuilder(iSync::tParam const& param, i32* status);
iSync* syncUKEventGateBuilder(iSync::tParam const& param, i32* status);
iSync* syncBuilderFtSyncVxWorksIsrLock(iSync::tParam const& param, i32* status);

/// A way to build a species, for the attribute flags that its capability mask covers.
struct tSyncBuilderEntry {
   u32 capabilities;
   iSync* (*build)(iSync::tParam const& param, i32* status);
};

/// A species and its builders, tried in order. A list ends with the mask `kSyncEndOfBuilders`.
struct tSyncSpeciesEntry {
   u32 species;
   tSyncBuilderEntry const* builders;
};

inline constexpr u32 kSyncEndOfBuilders = 0x80000000;
inline constexpr u32 kSyncEndOfSpecies = 0xFFFFFFFF;

/// Every species that `syncOpen` can build, ended by `kSyncEndOfSpecies`. Constant, and ready before the module starts.
extern tSyncSpeciesEntry const* const gSyncSpeciesTable;
