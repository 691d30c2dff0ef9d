// The bus manager's start and stop, and its small services.
#include <qvzor/core/tBusManager.h>

#include "log/moduleLog.h"

#include <qvzor/byteOrder.h>
#include <qvzor/core/tDeviceTree.h>
#include <qvzor/core/tSoup.h>
#include <qvzor/sync.h>
#include <qvzor/thread.h>

namespace {

constexpr u32 kInitialHeapSize = 32768;

/// The process and thread key of whoever starts or stops the manager.
constexpr u32 kLoaderKey = 1;

i32 reportMemoryFull(i32 code = kStatusMemoryFull)
{
   ZOR_LOG_FAILURE("startBusManager: Memory full.\n");
   return code;
}

/// The member stays set while its object is destroyed, which may still use the manager.
template <typename T>
void deleteAndClear(T*& member)
{
   delete member;
   member = nullptr;
}

} // namespace

void* tBusManager::operator new(std::size_t size) noexcept
{
   return ::operator new[](size, kPIMMFixedManager | kPIMMZeroFill | kPIMMNonPaged);
}

void tBusManager::operator delete(void* manager) { _memDelete(manager); }

i32 tBusManager::startBusManager()
{
   i32 result = _heap.createLocalHeap(kInitialHeapSize, kPIMMFixedManager | kPIMMNonPaged);
   if (result == kStatusSuccess) result = _createStores();
   if (result == kStatusSuccess) result = _buildDeviceTree();
   if (result == kStatusSuccess) result = _findRootDevice();
   if (result != kStatusSuccess) return result;

   result = _startOS();
   if (result != kStatusSuccess) {
      ZOR_LOG_FAILURE("startBusManager: OS init failure. status=%d\n", result);
      return result;
   }
   _processAware = true;
   return kStatusSuccess;
}

i32 tBusManager::_createStores()
{
   tStatus status;
   _managerLock = tLock::create(status);
   if (!_managerLock) return reportMemoryFull(status.code());

   _mainSoup = new tSoup;
   if (!_mainSoup) return reportMemoryFull();

   if (!createProcessSoup(false, status)) {
      ZOR_LOG_FAILURE("startBusManager: Failure creating process soup. status=%d\n", status.code());
      return status.code();
   }

   _registeredObjects = new tSoup;
   return _registeredObjects ? kStatusSuccess : reportMemoryFull();
}

i32 tBusManager::_buildDeviceTree()
{
   tOwned<tDeviceTree> tree{new (_heap, kPIMMNonPaged) tDeviceTree};
   if (!tree) return reportMemoryFull();

   // Only a whole tree is kept, so the stop never searches one that lacks its parts.
   if (i32 const result = tree->_getConstructionStatus(); result < 0) {
      ZOR_LOG_FAILURE("startBusManager: Device tree construction failed. Status = %d\n", result);
      return result;
   }
   _deviceTree = tree.release();
   return kStatusSuccess;
}

i32 tBusManager::_findRootDevice()
{
   iDevice* pattern = _deviceTree->newDeviceObject();
   if (!pattern) return reportMemoryFull();

   tStatus status;
   pattern->set(kDevBusType, kBusTypeRoot, status);
   tSSVector<iDevice*> const found =
      _deviceTree->findDeviceObjects(iDeviceTree::kFindChildren, pattern, nullptr, status);
   _deviceTree->deleteDeviceObject(pattern);

   if (status.failed() || found.empty()) {
      ZOR_LOG_FAILURE("startBusManager: Root node not found in device tree. status=%d\n", status.code());
      return kStatusNoRootDevice;
   }
   _rootDevice = found.front();
   return kStatusSuccess;
}

bool tBusManager::_forgetRootDevice(u32 deviceHandle)
{
   tScopedLock held{_getLock(), kUntilHeld};
   if (!_rootDevice || _rootDevice->getMasterObject() != deviceHandle) return false;

   _rootDevice = nullptr;
   return true;
}

void tBusManager::stopBusManager()
{
   _processAware = false;

   if (_mainSoup) {
      _destroyCurrentProcessSoup(false);
      _destroyAllProcessSoups();
      _deleteAllBusObjects();
      _stopOS();
   }

   if (_deviceTree) _deviceTree->_releaseProcessReferences(kNoDeviceHandle, 1, nullptr);
   deleteAndClear(_deviceTree);
   _rootDevice = nullptr;

   if (_registeredObjects) _destroyAllRegisteredObjects();
   deleteAndClear(_registeredObjects);
   deleteAndClear(_mainSoup);
   deleteAndClear(_managerLock);
   _heap.destroyHeap();
}

iDeviceTree* tBusManager::getDeviceTree() { return _deviceTree; }

u32 tBusManager::_getProcessKey() const { return _processAware ? tProcessUtility::getCurrentProcessId() : kLoaderKey; }

u32 tBusManager::_getThreadKey() const { return _processAware ? tThreadUtility::getCurrentThreadId() : kLoaderKey; }

u32 tBusManager::_getProcessNumber() { return 0; }

u32 tBusManager::_getThreadNumber() { return 0; }

u16 tBusManager::_swapData16(u16 value) { return swapBytes(value); }

u32 tBusManager::_swapData32(u32 value) { return swapBytes(value); }

void* tBusManager::mapPointer(void* pointer) { return pointer; }

i32 tBusManager::mapDeviceMemory(u64& mapped, u64 const& busAddress, u64 const&, u32 userMode, u32)
{
   mapped = busAddress;
   return userMode ? kStatusNotPresent : kStatusSuccess;
}

i32 tBusManager::mapDeviceMemory(iDevice*, u64& mapped, u64 const& busAddress, u64 const& size, u32 userMode,
                                 u32 memorySpace)
{
   return mapDeviceMemory(mapped, busAddress, size, userMode, memorySpace);
}

void tBusManager::unmapDeviceMemory(u64 const&, u64 const&, u64 const&, u32, u32) {}

i32 tBusManager::copyMemory(tPIMMblockReferenceBase const&, tPIMMblockReferenceBase&, u32, u32, u32)
{
   return kStatusNotPossible;
}

i32 tBusManager::getScatterGatherList(tPIMMblockReferenceBase const*, tScatterGatherList**)
{
   return kStatusNotPossible;
}
