// The tree's construction and end.
#include <qvzor/core/tDeviceTree.h>

#include <qvzor/core/tBusManager.h>
#include <qvzor/core/tDevice.h>
#include <qvzor/core/tSoup.h>
#include <qvzor/sync.h>

#include "bus/device/deviceServices.h"
#include "bus/events/piDevEvents.h"
#include "bus/tree/deviceTreeOS.h"
#include "bus/tree/tPCIConfigSpaceSingleton.h"
#include "bus/tree/tTree.h"
#include "inf/tDevInfCollection.h"
#include "log/moduleLog.h"
#include "storage/tDevStorageAccessor.h"

#include <utility>

using namespace nQVZOR170;

namespace {

/// How many released handles are kept from being used again.
constexpr u32 kRestingHandles = 32;

constexpr tDevEnumeratedAttributes kBusesOfEveryPlatform[] = {kBusTypeSimulated, kBusType802};

void describeHostBus(tDevice& host, tDevEnumeratedAttributes type, u32 number, i32* status)
{
   host._setInternal(kDevBusType, kBusTypeHost, status);
   host._setInternal(kDevBridgeType, type, status);
   host._setAttribute32BitInternal(kDevBridgeNumber, number, status);
   host._setAttribute32BitInternal(kDevHostBridgeNumber, number, status);
   if (!isOneOf(type, kBusTypeUSB, kBusType1394, kBusTypeVXI, kBusTypeIPv4, kBusType802, kBusTypeSimulated))
      host._setInternal(kDevBridgedBusMarker, kBusMarkerOS, status);
}

} // namespace

tPCIConfigSpaceSingleton* tPCIConfigSpaceSingleton::_theSingletonObject = nullptr;

iDeviceTree::~iDeviceTree() = default;

tDeviceTree::tDeviceTree() : _busManager{sBusManager}
{
   tStatus status{&_constructionStatus};
   if (!_createParts(status)) {
      status.set(kStatusMemoryFull);
      ZOR_LOG_FAILURE("tDeviceTree: Memory full. status=%d\n", status.code());
      return;
   }

   nDeviceEvents::registerDeviceEvents(*this, *_observers, status);
   if (status.failed()) {
      ZOR_LOG_FAILURE("tDeviceTree: _registerDeviceEvents failed. status=%d\n", status.code());
      return;
   }

   _createRoot(status);
   _spareLock = syncOpen({.species = iSync::kMutex}, status);

   _addHostBuses(status);
   if (status.failed()) ZOR_LOG_FAILURE("tDeviceTree: _addHostBuses failed. status=%d\n", status.code());

   tPCIConfigSpaceSingleton::_theSingletonObject = new tPCIConfigSpaceSingleton;
   if (status.failed())
      ZOR_LOG_FAILURE("tDeviceTree: tPCIConfigSpaceSingleton::create() failed. status=%d\n", status.code());

   _createInfCollection(status);
   if (status.failed()) ZOR_LOG_FAILURE("tDeviceTree: _createInfCollection failed. status=%d\n", status.code());

   _locateAndInsertPCIBridges(status);
   if (status.failed()) {
      ZOR_LOG_FAILURE("tDeviceTree: _locateAndInsertPCIBridges failed. status=%d\n", status.code());
   } else {
      _startOS(status);
      if (status.failed()) ZOR_LOG_FAILURE("tDeviceTree: _startOS failed. status=%d\n", status.code());
   }
   _constructing = false;
}

tDeviceTree::~tDeviceTree()
{
   _destroyInfCollection();
   delete std::exchange(tPCIConfigSpaceSingleton::_theSingletonObject, nullptr);

   if (_observers) nDeviceEvents::unregisterDeviceEvents(*_observers);
   delete _observers;

   // Nobody else reaches the tree any more, so what follows takes no lock.

   delete _tree;
   if (_processReferences) {
      _deleteAllProcessReferences();
      _destroyAllDeviceObjects();
   }
   delete _processReferences;
   delete _handles;
   _destroyDevStorageAccessor(_storage);

   for (iSync* sync : {_spareLock, _structureLock, _refcountEvent, _treeLock}) syncClose(sync);
}

/// Stops at the first part that cannot be had.
bool tDeviceTree::_createParts(tStatus& status)
{
   _treeLock = syncOpen({.species = iSync::kMutex}, status);
   _refcountEvent = syncOpen({.species = iSync::kEventGate, .flags = kSyncAnyMode}, status);
   _structureLock = syncOpen(_busManager->_getLockSync(), status);
   if (status.code() == kWarningAlreadyOpen) status.overwrite(kStatusSuccess);
   if (status.failed()) return false;

   _storage = _createDevStorageAccessor(status);
   if (!_storage) return false;

   _handles = new (kMemDefault, status) tHandleTable<tDevice*>{nullptr, kRestingHandles, status};
   if (status.failed()) return false;

   _processReferences = new tSoup;
   if (!_processReferences) return false;

   _tree = new (tTreeAllocation::kBusManagerHeap) tTree<tDevice*>{tTreeAllocation::kBusManagerHeap};
   if (!_tree) return false;

   _observers = new (kMemDefault, status) nObserverManager::tObserverManager{kMemDefault};
   return _observers != nullptr;
}

void tDeviceTree::_createRoot(tStatus& status)
{
   tDevice* const root = _newDevice();
   if (!root) return status.set(kStatusMemoryFull);

   if (status.code() == kStatusSuccess) {
      root->_setInternal(kDevBusType, kBusTypeRoot, status);
      root->_setInternal(kDevBridgeType, kBusTypeHost, status);
   }
   if (status.code() == kStatusSuccess) status.set(_tree->insert(root, nullptr, &root->_treeEntry.node));
   _deleteUnlessInTree(*root);
}

void tDeviceTree::_addHostBuses(i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;

   tSSVector<tDevEnumeratedAttributes> types;
   getSupportedHostBuses(*this, types, status);
   if (!types.insert(types.end(), kBusesOfEveryPlatform, std::size(kBusesOfEveryPlatform)))
      status.set(kStatusMemoryFull);
   if (status.failed()) return ZOR_LOG_FAILURE("addHostBuses: Error listing host buses. status=%d\n", status.code());

   for (u32 i = 0, number = 0; i < types.size() && status.succeeded(); ++i) {
      tDevice* const host = _newDevice();
      if (!host) {
         status.set(kStatusMemoryFull);
         return ZOR_LOG_FAILURE("addHostBuses: Memory full. status=%d\n", status.code());
      }

      number = i > 0 && types[i] == types[i - 1] ? number + 1 : 0;
      describeHostBus(*host, types[i], number, status);
      insertDeviceObject(host, nullptr, status);
      _deleteUnlessInTree(*host);
   }
}

void tDeviceTree::_createInfCollection(i32* status) { _createDevInfCollection(status); }
void tDeviceTree::_destroyInfCollection() { _destroyDevInfCollection(); }

bool tDeviceTree::_acquireBusManagerLock() { return _structureLock->acquire(kWaitForever) != 0; }
void tDeviceTree::_releaseBusManagerLock() { _structureLock->release(); }
