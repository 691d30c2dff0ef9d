#pragma once

#include <qvzor/busManager.h>
#include <qvzor/core/tList.h>
#include <qvzor/core/tLock.h>
#include <qvzor/int64.h>
#include <qvzor/legacyMemory.h>

class tDeviceTree;
class tSoup;

/// The bus manager, less what the operating system's part adds. It keeps what device management and bus access share.
///
/// Each operation takes the manager's lock as it needs it; the owner may take that lock again. It is also the device
/// tree's structure lock, and so comes after the tree lock and before the lock of any device or bus object. An
/// operation that cannot have the lock gives up, with the take's failure or with the answer that says it did nothing.
/// One that lets go of what is about to end, and a lookup that has no way to tell, takes it again until it has it.
class tBusManager : public iBusManager {
public:
   class tBusProcessData;

   /// The device handle that stands for the root device.
   static constexpr u32 kRootHandle = 0;

   /// The keys of the manager's own records in its main soup: process soups, and bus objects by device handle. No
   /// code of a client or a device reaches a record under them.
   static constexpr u32 kProcessSoupKey = fourCC("proc");
   static constexpr u32 kBusObjectKey = fourCC("pibo");

   /// The manager cannot live on its own heap.
   static void* operator new(std::size_t size) noexcept;
   static void operator delete(void* manager);

   /// Builds the heap, the lock, the soups and the device tree and finds the devices. Any result but 0 is a failure,
   /// after which `stopBusManager` takes down whatever was built.
   i32 startBusManager();
   void stopBusManager();

   void registerBusEnumerator(tDevEnumeratedAttributes busType, tDevEnumeratedAttributes bridgeType,
                              tBusEnumerator enumerator, i32* status) override;
   void registerBusFlavor(tDevEnumeratedAttributes busType, tBusFlavorFactory factory, i32* status) override;
   void registerBusFlavor(tDevEnumeratedAttributes busType, tDevEnumeratedAttributes flavorType,
                          tBusFlavorFactory factory, i32* status) override;
   void unregisterBusEnumerator(tDevEnumeratedAttributes busType, tDevEnumeratedAttributes bridgeType,
                                tBusEnumerator enumerator, i32* status) override;
   void unregisterBusFlavor(tDevEnumeratedAttributes busType, tBusFlavorFactory factory, i32* status) override;
   void unregisterBusFlavor(tDevEnumeratedAttributes busType, tDevEnumeratedAttributes flavorType,
                            tBusFlavorFactory factory, i32* status) override;
   void writeBigEndian8(u8 volatile* location, u32 value) override;
   void writeBigEndian16(u16 volatile* location, u32 value) override;
   void writeBigEndian32(u32 volatile* location, u32 value) override;
   void writeLittleEndian8(u8 volatile* location, u32 value) override;
   void writeLittleEndian16(u16 volatile* location, u32 value) override;
   void writeLittleEndian32(u32 volatile* location, u32 value) override;
   u8 readBigEndian8(u8 const volatile* location) override;
   u8 readLittleEndian8(u8 const volatile* location) override;
   u16 readBigEndian16(u16 const volatile* location) override;
   u16 readLittleEndian16(u16 const volatile* location) override;
   u32 readBigEndian32(u32 const volatile* location) override;
   u32 readLittleEndian32(u32 const volatile* location) override;
   i32 copyMemory(tPIMMblockReferenceBase const& source, tPIMMblockReferenceBase& destination, u32 size,
                  u32 sourceOffset, u32 destinationOffset) override;
   i32 getScatterGatherList(tPIMMblockReferenceBase const* block, tScatterGatherList** list) override;
   tPIMMheapReference& getHeap() override { return _heap; }
   iDeviceTree* getDeviceTree() override;

   /// Mapping is the identity. `mapDeviceMemory` always writes `mapped`, and returns kStatusNotPresent for user mode.
   virtual void* mapPointer(void* pointer);
   virtual void unmapDeviceMemory(u64 const& mapped, u64 const& busAddress, u64 const& size, u32 userMode,
                                  u32 memorySpace);
   virtual i32 mapDeviceMemory(u64& mapped, u64 const& busAddress, u64 const& size, u32 userMode, u32 memorySpace);
   virtual i32 _stopOS() = 0;
   virtual u16 _swapData16(u16 value);
   virtual u32 _getProcessNumber();
   virtual u32 _getThreadNumber();
   virtual u32 _swapData32(u32 value);
   virtual i32 _startOS() = 0;
   virtual i32 mapDeviceMemory(iDevice* device, u64& mapped, u64 const& busAddress, u64 const& size, u32 userMode,
                               u32 memorySpace);

   /// False when the take failed, and the lock is not held.
   bool _lock() { return _managerLock->acquire(); }
   void _unlock() { _managerLock->release(); }
   tLock& _getLock() const { return *_managerLock; }
   iSync* _getLockSync() const { return _managerLock->_getSync(); }

   /// Null until the tree's constructor has returned.
   tDeviceTree* _getDeviceTree() const { return _deviceTree; }

   /// Null before the start has found it, and once a client has deleted it.
   iDevice* _getRootDevice() const { return _rootDevice; }

   /// To be told of a device that is about to be destroyed. True when that is the root device.
   bool _forgetRootDevice(u32 deviceHandle);

   /// The ids of the calling process and thread; both are 1 while the manager starts or stops.
   u32 _getProcessKey() const;
   u32 _getThreadKey() const;

   /// A flavour from the factory registered for the device's kind of bus, or null.
   tBusFlavor* _createBusFlavor(iBus* bus, u32 deviceHandle);
   tBusFlavorFactory _findBusFlavorFactory(tDevEnumeratedAttributes busType, tDevEnumeratedAttributes flavorType);

   /// Calls the enumerator registered for the pair, if there is one. The caller holds no lock.
   void _runBusEnumerator(iDevice* device, tDevEnumeratedAttributes busType, tDevEnumeratedAttributes bridgeType);

   /// The store behind `tBusRegisteredBaseClass`.
   i32 _addRegisteredObject(u32 key, u32 id, tBusRegisteredBaseClass* object);
   tBusRegisteredBaseClass* _findRegisteredObject(u32 key, u32 id);
   i32 _removeRegisteredObject(u32 key, u32 id);

   /// Bus objects are filed under their device's handle. With kNoDeviceHandle the first two count the references of the
   /// calling process instead, and the third finds any bus object.
   void _registerBusObject(u32 deviceHandle, iBus* bus, i32* status);
   void _unregisterBusObject(u32 deviceHandle, iBus* bus, i32* status);
   iBus* _findBusObject(u32 deviceHandle);

   /// Notes that the calling process holds `window`, a reservation on `bus`. Returns its handle, or 0.
   u32 _allocateHandle(iBus* bus, u64* window, i32* status);
   tBusProcessData* _getBusProcessData(iBus* bus, i32* status, bool create);

   /// Gives back the windows that the process holds on a bus object that is being demoted or destroyed. The record
   /// goes too, unless it still counts references to what will be a shell.
   void _dropBusProcessData(iBus* bus);

   /// A process soup records what the calling process holds on bus objects; the shared one, what no process does.
   /// One that exists already is returned with kWarningAlreadyExists.
   tSoup* createProcessSoup(bool shared, i32* status);

   /// The caller holds the manager's lock.
   tSoup* _getProcessSoup(bool shared);
   void _destroyCurrentProcessSoup(bool shared);

private:
   /// A call of an enumerator that has not returned yet. It lives on its thread's stack.
   struct tEnumeratorCall : tListLink {
      tDevEnumeratedAttributes busType;
      tDevEnumeratedAttributes bridgeType;
      u32 thread;
   };

   i32 _createStores();
   i32 _buildDeviceTree();
   i32 _findRootDevice();

   static bool _isOwnKey(u32 key) { return key == kProcessSoupKey || key == kBusObjectKey; }
   void* _findFunction(u32 key, u32 subkey) const;
   void _register(u32 key, u32 subkey, void* function, i32* status);
   bool _unregister(u32 key, u32 subkey, void* function, i32* status);

   u32 _processSubkey(bool shared) const;
   template <typename tVisit>
   void _forEachDeviceHandle(tVisit visit);
   void _destroyProcessSoup(uptr subkey);
   void _destroyAllProcessSoups();
   void _deleteAllBusObjects();
   void _destroyAllRegisteredObjects();

   iDevice* _rootDevice = nullptr;
   bool _processAware = false;
   tPIMMheapReference _heap;
   tLock* _managerLock = nullptr;
   tSoup* _mainSoup = nullptr;
   tSoup* _registeredObjects = nullptr;
   tDeviceTree* _deviceTree = nullptr;
   tList<tEnumeratorCall> _enumeratorCalls;
};

/// What `iBusManager::getBusManager` returns.
extern tBusManager* sBusManager;
