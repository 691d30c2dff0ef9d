#pragma once

#include <qvzor/core/tDeviceTreeEntry.h>
#include <qvzor/deviceTree.h>
#include <qvzor/handleTable.h>

class iSync;
class tBusManager;
class tDevStorageAccessor;
class tSoup;

template <typename T>
class iTreeObserver;

namespace nQVZOR170::nObserverManager {
class iMemento;
class tObserverManager;
} // namespace nQVZOR170::nObserverManager

namespace nQVZOR170::nDeviceEvents {
class tDeviceObserverMemento;
class tDevObserverSpecificationRefCountWrapper;
class tObserverGroup;
} // namespace nQVZOR170::nDeviceEvents

/// The one `iDeviceTree`. It owns every device, in the tree or not.
///
/// Locks are taken in this order: the tree lock, which makes insertions, removals and events take turns; the structure
/// lock, which is the bus manager's and guards the nodes, the handles and the process references; a device's lock.
/// The tree lock is let go around waits, observers and enumerators, so no thread may hold it twice at those points.
/// An operation whose take of a lock fails gives up with the take's failure, or with the answer that says it did
/// nothing. One that must put back what it began, and a lookup that has no way to tell, takes the lock again until it
/// has it.
class tDeviceTree final : public iDeviceTree {
public:
   using tFiledObserver = nQVZOR170::nDeviceEvents::tDevObserverSpecificationRefCountWrapper;

   class tDeviceGetRefcountVisitor;
   class tDeviceObserver;
   class tDeviceStateVisitor;
   class tHold;

   /// Builds the root, the host buses and the PCI bridges. If `_getConstructionStatus` is negative afterwards, the
   /// tree can only be deleted.
   tDeviceTree();
   ~tDeviceTree() override;

   void addObserver(tDevObserverSpecification const& specification, i32* status) override;
   void deleteDeviceObject(iDevice*& device) override;
   void insertDeviceObject(iDevice* device, iDevice const* parent, i32* status) override;
   void removeDeviceObject(iDevice* device, i32* status) override;
   void removeObserver(tDevObserverSpecification const& specification, i32* status) override;
   iDevice* newDeviceObject() override;
   tSSVector<iDevice*> findDeviceObjects(tFindMode mode, iDevice const* pattern, iDevice const* start,
                                         i32* status) override;
   void addObservers(tSSVector<tDevObserverSpecification const*> const& specifications, i32* status) override;
   void removeObservers(tSSVector<tDevObserverSpecification const*> const& specifications, i32* status) override;
   iDevice* retrieveDeviceObject(u32 deviceHandle, i32* status) override;
   void toString(tSSBasicString<char>& text, i32* status) override;

   // Stop and power requests, for bus software. Each applies to the device and all below it, first waits until no
   // observer is using them, and gives kStatusNotAvailable for a device that is not in the tree, or kStatusInUse where
   // that wait would be for the caller. A request that does not fit the device's state does nothing; a query then
   // answers true. Like insertions and removals, a request also waits for those under way above or below its device to
   // end, which would be a wait for the caller when one of them is its own.

   /// False when an observer refused. The stop stays queried until `cancelDeviceStop`, either way.
   bool queryDeviceObjectForStop(iDevice* device, i32* status);
   void cancelDeviceStop(iDevice* device, i32* status);

   /// False when an observer refused. The suspend stays queried until it is made or the device restored, either way.
   bool queryDeviceObjectForSuspend(iDevice* device, u32 powerLevel, i32* status);
   void suspendDeviceObject(iDevice* device, u32 powerLevel, i32* status);
   void restoreDeviceObject(iDevice* device, i32* status);

   /// For drivers that know only kEventRemoved and kEventInserted. These change no state, so call the first before
   /// `suspendDeviceObject` and the second before `restoreDeviceObject`.
   void suspendDeviceObjectForLegacyObservers(iDevice* device, u32 powerLevel, i32* status);
   void restoreDeviceObjectForLegacyObservers(iDevice* device, i32* status);

   // The rest serves the module itself.

   /// Inserts the devices that the operating system reports, unless it has left finding them to the module.
   void locateAndInsertSSMDevices(i32* status);
   void buildTree(u32 count, u32 const* osHandles, i32* status);

   i32 _getConstructionStatus() const { return _constructionStatus; }

   iSync* _getTreeLock() const { return _treeLock; }
   iSync* _getStructureLock() const { return _structureLock; }
   /// False when the take failed, and the lock is not held.
   bool _acquireBusManagerLock();
   void _releaseBusManagerLock();

   /// The device of a handle, in the tree or not; else null. The first waits for the structure lock as long as it
   /// takes, the second gives up, with the take's failure. It cannot be destroyed while the structure lock is held.
   tDevice* _findDeviceByHandle(u32 handle);
   tDevice* _findDeviceByHandle(u32 handle, tStatus& status);
   tDevice* _lookupDevice(u32 handle) { return _findDeviceByHandle(handle); }

   /// Null for the root and for a device that was removed. The caller holds the structure lock.
   static tDevice* _getParent(tDevice const& device);

   /// True once the deletion of the device, or of one above it, has begun. The caller holds the structure lock.
   static bool _isBeingDeleted(tDevice const& device);

   /// `newDeviceObject` and `deleteDeviceObject`, for callers that know what a device is. The status tells why there is
   /// no new device: no memory, or no structure lock.
   tDevice* _newDevice(i32* status = nullptr);
   void _lockAndDeleteDeviceObject(iDevice*& device);
   void _deleteUnlessInTree(tDevice& device);

   /// Ends a device at once, with its detached subtree. Null is ignored. The caller holds the structure lock, or is
   /// the tree's destructor.
   void _destroyDeviceObject(tDevice* device);

   /// Drops `count` references of the calling process on one device or, for kNoDeviceHandle, all on every device, and
   /// deletes the devices that were kept only for them.
   void _releaseProcessReferences(u32 handle, u32 count, i32* status);

   /// The registry of all devices' process references, under the structure lock, which the caller holds. The first
   /// returns the status of `tSoup::add`, the second kStatusNotAvailable for a record that is not there.
   i32 _registerProcessReference(tDevProcessReference* record);
   i32 _unregisterProcessReference(tDevProcessReference* record);

   /// Enters the device among those that the search for a parent looks at.
   void _noteBridge(tDevice& device);

   void _raiseAttributeChanged(tDevice& device, u32 kind, u32 index, i32* status);
   void _notifyUserModeObserver(tDevice* device, tDevObserverSpecification const* specification,
                                nQVZOR170::nObserverManager::iMemento* memento, i32* status);

   /// Waits until the tasks that are still to call the observer have done so, but for the caller itself and the tasks
   /// that wait for it in turn. The caller holds the tree lock, which the wait lets go while it sleeps.
   void _waitForObserverRefcount(tFiledObserver const& observer);
   void _wakeRefcountWaiters();

   /// Numbers the observers as they are filed. An event reaches only those that were filed before it was raised.
   u32 _numberFiling() { return ++_filings; }
   bool _wasFiledBeforeTheEvent(tFiledObserver const& observer) const;

private:
   enum class tDispatchMode { kDeviceOnly, kChildrenFirst, kDeviceFirst };
   enum class tPlace { kInTree, kOutOfTree };
   enum class tTurn { kNow, kLater, kRefused };
   struct tForClaims {};

   class tClaim;
   class tClaimFinder;
   class tStateRequest;
   struct tReplayPlan;
   struct tWaiter;

   using tMemento = nQVZOR170::nDeviceEvents::tDeviceObserverMemento;

   // Construction.
   bool _createParts(tStatus& status);
   void _createRoot(tStatus& status);
   void _addHostBuses(i32* status);
   void _createInfCollection(i32* status);
   void _destroyInfCollection();
   void _locateAndInsertPCIBridges(i32* status);

   // The operating system's part.
   void _startOS(i32* status);
   void _insertDeviceObjectOS(tDevice* device, u32& result, i32* status);
   void _removeDeviceObjectOS(tDevice* device, i32* status);

   // These take the structure lock themselves.
   u32 _nextDeviceHeldBy(u32 process, tStatus& status);
   tSSVector<iDevice*> _findBridges(tDevice& pattern, tStatus& status);
   void _visitSubtree(tDevice& device, iTreeObserver<tDevice*>& visitor, tStatus& status);
   void _visitBelow(tDevice& device, tFindMode mode, iTreeObserver<tDevice*>& visitor, tStatus& status);

   // These need the structure lock, which the caller holds.
   u32 _allocateDeviceHandle(tDevice* device, i32* status);
   void _releaseDeviceHandle(u32 handle);
   tDevProcessReference* _findProcessReference(uptr subkey);
   void _walkBelow(tDevice& device, tFindMode mode, iTreeObserver<tDevice*>& visitor);

   // The destructor's, which nobody else can reach: they take no lock.
   void _destroyAllDeviceObjects();
   void _deleteAllProcessReferences();

   // Deletion, under the tree lock.
   bool _deleteDeviceObject(u32 handle);
   void _releaseReferences(u32 process, u32 handle, u32 count, tStatus& status);
   tDevice* _waitForDeviceRefcount(u32 handle, tPlace place, tStatus& status);
   void _sleepOnRefcounts();
   bool _waitsForItself(tWaiter& waiter);
   bool _isHeldForAnother(tWaiter& waiter);
   bool _needs(u32 holder, u32 task);
   bool _isInTheWay(tHold const& hold, tWaiter const& waiter);

   // Turns of overlapping requests, under the tree lock.
   tTurn _turnAt(tDevice& device, bool withBelow, tStatus& status);
   void _sleepUntilTurn(u32 handle, u32 parentHandle);
   bool _claimNeeds(tWaiter const& waiter, u32 task);
   void _visitAround(tDevice& device, bool withBelow, iTreeObserver<tDevice*>& visitor);

   // Insertion and removal, under the tree lock.
   void _insertDeviceObject(tDevice* device, tDevice* parent, i32* status);
   static bool _mayInsert(tDevice const* device, tStatus& status);
   void _checkParent(tDevice& device, tDevice& parent, tStatus& status);
   tDevice* _findParent(tDevice& device, tStatus& status);
   void _insertHostBridge(tDevice& device, i32* status);
   void _link(tDevice& device, tDevice& parent, tStatus& status);
   void _introduce(tDevice& device, tClaim& claim, tStatus& status);
   void _numberHostBridge(tDevice& device, i32* status);
   void _start(tDevice& device, tDispatchMode mode, tStatus& status);
   void _removeDeviceObject(u32 handle, i32* status);

   // Events, under the tree lock.
   nQVZOR170::nDeviceEvents::tObserverGroup* _getGroup(u32 event, tStatus& status);
   tFiledObserver* _addObserverSpecification(tDevObserverSpecification const& specification, i32* status);
   tFiledObserver* _removeObserverSpecification(tDevObserverSpecification const& specification, i32* status);
   void _withdraw(tSSVector<tDevObserverSpecification const*> const& specifications, u32 count);
   void _discard(tFiledObserver* observer);
   void _releaseObserver(tFiledObserver& observer);
   void _planReplay(tFiledObserver& observer, tReplayPlan& plan, tStatus& status);
   void _runReplay(tReplayPlan const& plan, tStatus& status);
   void _replay(tDevice& device, tDevObserverSpecification const& specification, tStatus& status);
   void _notifyObservers(tMemento* memento, i32* status, tDispatchMode mode);
   void _notifySubtree(tMemento& memento, u32 filings, tStatus& status, tDispatchMode mode);
   void _notifyChildren(tMemento& memento, u32 filings, tStatus& status, tDispatchMode mode);

   bool _enumeratedByOS = false;
   bool _built = false;
   bool _constructing = true;
   i32 _constructionStatus = kStatusSuccess;

   tBusManager* _busManager;
   iSync* _treeLock = nullptr;
   iSync* _structureLock = nullptr;
   iSync* _refcountEvent = nullptr;
   iSync* _spareLock = nullptr;

   tDevStorageAccessor* _storage = nullptr;
   tHandleTable<tDevice*>* _handles = nullptr;
   tTree<tDevice*>* _tree = nullptr;
   tList<tDeviceTreeEntry::tBridgeLink> _bridges;
   tSoup* _processReferences = nullptr;
   nQVZOR170::nObserverManager::tObserverManager* _observers = nullptr;

   // What the waits for devices and observers learn whom they wait for from.
   tList<tHold> _holds;
   tList<tWaiter> _waiters;

   u32 _filings = 0;
   u32 _filingsAtRaise = 0; ///< Of the event whose audience a group is settling.
};

/// Moves a port device under the bridge of its bus number, if it is under another.
void _reparentPortDevice(tDevice& device, i32* status);

/// Removes, without deleting it, the device in the tree that has the bus address of `device`. kStatusNotPossible when
/// there are several.
void removeDuplicateDeviceIfPresent(iDevice& device, iDeviceTree& tree, i32* status);
