// The bus manager's records of bus objects: the one of each device, and what each process holds on it.
#include "bus/manager/tBusProcessData.h"

#include "log/moduleLog.h"

#include <qvzor/core/tBusShell.h>
#include <qvzor/core/tDeviceTree.h>
#include <qvzor/core/tSoup.h>
#include <qvzor/sync.h>

namespace {

constexpr u32 kSharedSoupSubkey = 3;

constexpr u32 kRestingWindowHandles = 8;

using tProcessData = tBusManager::tBusProcessData;

bool isShared(iBus* bus) { return tBusShell::from(bus)->_isShared(); }

tProcessData* findRecord(tSoup const* soup, iBus* bus)
{
   return soup ? static_cast<tProcessData*>(soup->locate(tBusManager::kBusObjectKey, uptr(bus))) : nullptr;
}

/// False when there is no such record.
bool deleteRecord(tSoup& soup, uptr subkey)
{
   auto* const record = static_cast<tProcessData*>(soup.remove(tBusManager::kBusObjectKey, subkey));
   delete record;
   return record != nullptr;
}

} // namespace

tBusManager::tBusProcessData::tBusProcessData(iBus* owner, i32* status)
   : bus{owner}, windows{nullptr, kRestingWindowHandles, status}
{}

tBusManager::tBusProcessData::~tBusProcessData()
{
   relinquishWindows();
   for (; referenceCount != 0; --referenceCount) {
      iBus* reference = bus;
      busDeleteBusObject(reference);
   }
}

void tBusManager::tBusProcessData::relinquishWindows()
{
   while (!windows.empty()) {
      u32 const handle = windows.firstHandle();
      u64* window = windows.lookup(handle);
      windows.free(handle);
      bus->relinquishWindowResources(window, nullptr);
   }
}

void tBusManager::_registerBusObject(u32 deviceHandle, iBus* bus, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed() || !bus) return;

   tScopedLock held{_getLock(), status};
   if (status.failed()) return;
   if (deviceHandle != kNoDeviceHandle) return status.set(_mainSoup->add(kBusObjectKey, deviceHandle, bus));
   if (tProcessData* const record = _getBusProcessData(bus, status, true)) ++record->referenceCount;
}

void tBusManager::_unregisterBusObject(u32 deviceHandle, iBus* bus, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed() || !bus) return;

   // A bus object that is on its way out must not stay filed.
   tScopedLock held{_getLock(), kUntilHeld};
   if (deviceHandle != kNoDeviceHandle) {
      if (!_mainSoup->remove(kBusObjectKey, deviceHandle)) status.set(kStatusNotAvailable);
      return;
   }

   tSoup* const soup = _getProcessSoup(isShared(bus));
   tProcessData* const record = findRecord(soup, bus);
   if (!record || record->referenceCount == 0) return status.set(kStatusNotPossible);
   if (--record->referenceCount == 0) deleteRecord(*soup, uptr(bus));
}

iBus* tBusManager::_findBusObject(u32 deviceHandle)
{
   static_assert(kNoDeviceHandle == tSoup::kAnySubkey);

   tScopedLock held{_getLock(), kUntilHeld};
   return static_cast<iBus*>(_mainSoup->locate(kBusObjectKey, deviceHandle));
}

u32 tBusManager::_allocateHandle(iBus* bus, u64* window, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed() || !window) return 0;

   tScopedLock held{_getLock(), status};
   tProcessData* const record = _getBusProcessData(bus, status, true);
   if (!record) return 0;

   u32 const handle = record->windows.allocate(window, status);
   return status.failed() ? 0 : handle;
}

tProcessData* tBusManager::_getBusProcessData(iBus* bus, i32* callerStatus, bool create)
{
   tStatus status{callerStatus};
   tScopedLock held{_getLock(), status};
   if (status.failed()) return nullptr;

   tSoup* soup = _getProcessSoup(isShared(bus));
   if (tProcessData* const record = findRecord(soup, bus)) return record;
   if (!create) return status.set(kStatusNotAvailable, nullptr);

   if (!soup) soup = createProcessSoup(isShared(bus), status);
   if (!soup) return nullptr;

   tOwned<tProcessData> record{new tProcessData{bus, status}};
   if (!record) return status.set(kStatusMemoryFull, nullptr);
   if (status.succeeded()) status.set(soup->add(kBusObjectKey, uptr(bus), record.get()));
   return status.succeeded() ? record.release() : nullptr;
}

void tBusManager::_dropBusProcessData(iBus* bus)
{
   tScopedLock held{_getLock(), kUntilHeld};
   tSoup* const soup = _getProcessSoup(isShared(bus));
   tProcessData* const record = findRecord(soup, bus);
   if (!record) return;

   record->relinquishWindows();
   if (tBusShell::from(bus)->_getReferenceCount() == 0) record->referenceCount = 0;
   if (record->referenceCount == 0) deleteRecord(*soup, uptr(bus));
}

u32 tBusManager::_processSubkey(bool shared) const { return shared ? kSharedSoupSubkey : _getProcessKey(); }

tSoup* tBusManager::_getProcessSoup(bool shared)
{
   return static_cast<tSoup*>(_mainSoup->locate(kProcessSoupKey, _processSubkey(shared)));
}

tSoup* tBusManager::createProcessSoup(bool shared, i32* callerStatus)
{
   tStatus status{callerStatus};
   tScopedLock held{_getLock(), status};
   if (status.failed()) return nullptr;

   if (tSoup* const existing = _getProcessSoup(shared)) return status.set(kWarningAlreadyExists, existing);

   tOwned<tSoup> soup{new tSoup};
   if (!soup) {
      status.set(kStatusMemoryFull);
      ZOR_LOG_FAILURE("createProcessSoup: Memory full. status=%d\n", status.code());
      return nullptr;
   }

   status.set(_mainSoup->add(kProcessSoupKey, _processSubkey(shared), soup.get()));
   if (status.failed()) {
      ZOR_LOG_FAILURE("createProcessSoup: Failure archiving process soup. status=%d\n", status.code());
      return nullptr;
   }
   return soup.release();
}

/// Children come before their parents, whose bus objects they may be using, and the root's own handle comes last.
template <typename tVisit>
void tBusManager::_forEachDeviceHandle(tVisit visit)
{
   if (!_deviceTree) return;

   for (iDevice* device : _deviceTree->findDeviceObjects(iDeviceTree::kFindDescendants, nullptr, nullptr, nullptr))
      visit(device->get(kDevHandle));
   visit(kRootHandle);
}

/// The last release of a bus object waits for its resolvers and observers, which may want the lock, so each record goes
/// without it. The soup stays filed until it is empty: a bus object that goes meanwhile must find its record.
void tBusManager::_destroyProcessSoup(uptr subkey)
{
   for (;;) {
      tProcessData* record = nullptr;
      {
         tScopedLock held{_getLock(), kUntilHeld};
         auto* const soup = static_cast<tSoup*>(_mainSoup->locate(kProcessSoupKey, subkey));
         if (!soup) return;

         _forEachDeviceHandle([&](u32 handle) {
            if (!record) record = findRecord(soup, _findBusObject(handle));
         });
         if (!record) record = static_cast<tProcessData*>(soup->locate(kBusObjectKey, tSoup::kAnySubkey));
         if (!record) {
            _mainSoup->remove(kProcessSoupKey, subkey);
            delete soup;
            return;
         }

         // Once out of the soup, the record keeps its bus object only by the references that it holds.
         soup->remove(kBusObjectKey, uptr(record->bus));
         record->relinquishWindows();
      }
      delete record;
   }
}

void tBusManager::_destroyCurrentProcessSoup(bool shared) { _destroyProcessSoup(_processSubkey(shared)); }

void tBusManager::_destroyAllProcessSoups()
{
   for (;;) {
      uptr subkey = 0;
      {
         tScopedLock held{_getLock(), kUntilHeld};
         tSoup::tSoupData const* const record = _mainSoup->_find(kProcessSoupKey, tSoup::kAnySubkey);
         if (!record) return;
         subkey = record->subkey;
      }
      _destroyProcessSoup(subkey);
   }
}

void tBusManager::_deleteAllBusObjects()
{
   auto const releaseAll = [this](u32 handle) {
      while (iBus* bus = _findBusObject(handle)) busDeleteBusObject(bus);
   };
   _forEachDeviceHandle(releaseAll);
   releaseAll(kNoDeviceHandle);
}
