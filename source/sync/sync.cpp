#include "sync/syncBuilders.h"
#include "sync/tSyncRWLockReaderPreferred.h"
#include "util/isUsable.h"

namespace {

constexpr u32 kCommonCapabilities = kSyncNamed | kSyncExportable | kSyncAnyMode;

constexpr tSyncBuilderEntry _gSyncMutexTable[]{
   {kCommonCapabilities | kSyncRecursive, syncUKMutexBuilder},
   {kSyncEndOfBuilders, nullptr},
};
constexpr tSyncBuilderEntry _gSyncIsrLockTable[]{
   {kSyncInterruptSafe, syncBuilderFtSyncVxWorksIsrLock},
   {kSyncEndOfBuilders, nullptr},
};
constexpr tSyncBuilderEntry _gSyncSemaphoreTable[]{
   {kCommonCapabilities | kSyncSignalling, syncUKSemaphoreBuilder},
   {kSyncEndOfBuilders, nullptr},
};
constexpr tSyncBuilderEntry _gSyncEventAutoTable[]{
   {kCommonCapabilities | kSyncSignalling | kSyncImported, syncUKEventAutoBuilder},
   {kSyncEndOfBuilders, nullptr},
};
constexpr tSyncBuilderEntry _gSyncEventGateTable[]{
   {kCommonCapabilities | kSyncSignalling, syncUKEventGateBuilder},
   {kSyncEndOfBuilders, nullptr},
};
constexpr tSyncBuilderEntry _gSyncLockRWTable[]{
   {kSyncAnyMode | kSyncReaderPreferred, syncBuilderFtSyncRWLockReaderPreferred},
   {kSyncEndOfBuilders, nullptr},
};

constexpr tSyncSpeciesEntry _gSyncSpeciesTable[]{
   {iSync::kMutex, _gSyncMutexTable},
   {iSync::kIsrLock, _gSyncIsrLockTable},
   {iSync::kSemaphore, _gSyncSemaphoreTable},
   {iSync::kEventAuto, _gSyncEventAutoTable},
   {iSync::kEventGate, _gSyncEventGateTable},
   {iSync::kRWLock, _gSyncLockRWTable},
   {kSyncEndOfSpecies, nullptr},
};

/// The first builder of the species whose mask covers every flag asked for, or null when there is none. Each species
/// stands once in the table, so one builder at most is called.
iSync* build(iSync::tParam const& param, i32* status)
{
   iSync* built = nullptr;
   for (tSyncSpeciesEntry const* entry = gSyncSpeciesTable; entry->species != kSyncEndOfSpecies; ++entry) {
      if (entry->species != param.species) continue;

      for (tSyncBuilderEntry const* builder = entry->builders; builder->capabilities != kSyncEndOfBuilders; ++builder) {
         if ((builder->capabilities & param.flags) == param.flags) {
            built = builder->build(param, status);
            break;
         }
      }
   }
   return built;
}

iSync* openSpecies(iSync::tParam param, char const* name, iSync::tKernelToken const* token, i32* status)
{
   param.name = name;
   if (token) param.token = param.spareTokens[0] = param.spareTokens[1] = *token;
   return syncOpen(param, status);
}

} // namespace

constinit tSyncSpeciesEntry const* const gSyncSpeciesTable = _gSyncSpeciesTable;

iSync* syncOpen(iSync::tParam const& param, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return nullptr;

   iSync* const sync = build(param, status);
   if (!sync) return status.set(kStatusNotSupported, nullptr);
   if (status.succeeded()) return syncOpen(sync, status);

   delete sync;
   return nullptr;
}

iSync* syncOpen(iSync* sync, i32* status)
{
   if (!isUsable(sync, status) || tStatus{status}.failed()) return nullptr;

   static_cast<tSyncBase*>(sync)->addReference();
   return sync;
}

void syncClose(iSync* sync, i32*)
{
   if (sync && static_cast<tSyncBase*>(sync)->dropReference()) delete sync;
}

iSync* iSync_openMutex(u32 flags, char const* name, iSync::tKernelToken const* token, i32* status)
{
   return openSpecies({.species = iSync::kMutex, .flags = flags}, name, token, status);
}

iSync* iSync_openIsrLock(u32 flags, char const* name, iSync::tKernelToken const* token, i32* status)
{
   return openSpecies({.species = iSync::kIsrLock, .flags = flags}, name, token, status);
}

iSync* iSync_openSemaphore(u32 flags, u32 initialCount, u32 maximumCount, char const* name,
                           iSync::tKernelToken const* token, i32* status)
{
   return openSpecies(
      {.species = iSync::kSemaphore, .flags = flags, .initialValue = initialCount, .maximumCount = maximumCount}, name,
      token, status);
}

iSync* iSync_openEventAuto(u32 flags, u32 initialState, char const* name, iSync::tKernelToken const* token, i32* status)
{
   return openSpecies({.species = iSync::kEventAuto, .flags = flags, .initialValue = initialState}, name, token,
                      status);
}

iSync* iSync_openEventGate(u32 flags, u32 initialState, char const* name, iSync::tKernelToken const* token, i32* status)
{
   return openSpecies({.species = iSync::kEventGate, .flags = flags, .initialValue = initialState}, name, token,
                      status);
}

iSync* iSync_openExisting(iSync* sync, i32* status) { return syncOpen(sync, status); }
void iSync_close(iSync* sync, i32* status) { syncClose(sync, status); }

u32 iSync_acquire(iSync* sync, u32 timeoutMs, i32* status)
{
   return isUsable(sync, status) ? sync->acquire(timeoutMs, status) : 0;
}

void iSync_release(iSync* sync, i32* status)
{
   if (isUsable(sync, status)) sync->release(status);
}

void iSync_setEventState(iSync* sync, u32 state, i32* status)
{
   if (isUsable(sync, status)) sync->set(iSync::kEventState, state, status);
}

iSync::tKernelToken* iSync_getKernelToken(iSync* sync, iSync::tKernelToken* token, i32* status)
{
   if (!isUsable(token, status)) return nullptr;

   *token = isUsable(sync, status) ? sync->get(iSync::kKernelToken, status) : iSync::tKernelToken{};
   return token;
}
