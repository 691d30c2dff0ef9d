#pragma once

#include <qvzor/core/busHeap.h>
#include <qvzor/core/tDeviceConfiguration.h>
#include <qvzor/core/tDeviceOSDescriptor.h>
#include <qvzor/core/tDeviceTreeEntry.h>
#include <qvzor/core/tObserverManager.h>
#include <qvzor/device.h>

class iSync;
class tDevAttributeTables;
class tDevStorageAccessor;
class tDeviceTree;
class tLock;
struct tBusWindowDescriptor;

namespace nQVTOLV100 {
class iStream;
class iStreamFactory;
} // namespace nQVTOLV100

/// One record of user data, or one OS attribute.
struct tDevUserDataNode {
   u32 key = 0;
   tOwned<tDevUserData> record;
};

using tDevUserDataList = tSSVector<tDevUserDataNode, tSSBusManagerAllocator<tDevUserDataNode>>;

enum class tSignatureForm : u32 { kNumeric = 0, kString = 1 };

/// The one implementation of iDevice. Only the device tree makes and destroys it.
class tDevice final : public iDevice {
public:
   /// With a negative status afterwards, the device can only be destroyed.
   tDevice(tDeviceTree* tree, tDevStorageAccessor* storage, u32 handle, i32* status);
   ~tDevice() override;
   tDevice(tDevice const&) = delete;
   tDevice& operator=(tDevice const&) = delete;

   /// Even a read may update a device, so the result is never const.
   static tDevice* from(iDevice const* device) { return static_cast<tDevice*>(const_cast<iDevice*>(device)); }

   void set(tDevAttribute32Bit index, u32 const& value, i32* status) override;
   void set(tDevAttributeEnumerated index, tDevEnumeratedAttributes const& value, i32* status) override;
   void set(tDevAttributeSignal index, tSSVector<tDevSignal> const& value, i32* status) override;
   void set(tDevAttributeAddress index, tSSVector<tDevAddress> const& value, i32* status) override;
   void set(tDevAttributeOS code, u32 size, void* bytes, i32* status) override;
   void set(u32 key, tDevUserData const* record, i32* status) override;
   void* get(tDevAttributeOS code, i32* status) override;
   u32 get(tDevAttribute32Bit index, i32* status = nullptr) override;
   tDevEnumeratedAttributes get(tDevAttributeEnumerated index, i32* status = nullptr) override;
   tSSVector<tDevSignal> get(tDevAttributeSignal index, i32* status) override;
   tSSVector<tDevAddress> get(tDevAttributeAddress index, i32* status) override;
   tDevUserData* get(u32 key, i32* status) override;
   u32 getMasterObject() override { return _handle; }
   iBus* newBusObject(i32* status) override;
   void deleteBusObject(iBus*& bus, i32* status) override;
   void setString(tDevAttributeString index, tSSBasicString<char> const& value, i32* status) override;
   void getString(tDevAttributeString index, tSSBasicString<char>& value, i32* status) override;
   void setVectorChar(tDevAttributeVectorChar index, tSSVector<char> const& value, i32* status) override;
   tSSVector<char> getVectorChar(tDevAttributeVectorChar index, i32* status) override;
   nQVTOLV100::iAsynchronousStream* createAsynchronousStream(nQVTOLV100::tStreamParameter const& parameter,
                                                             i32* status) override;
   nQVTOLV100::iIsochronousStream* createIsochronousStream(nQVTOLV100::tStreamParameter const& parameter,
                                                           i32* status) override;
   void destroyAsynchronousStream(nQVTOLV100::iAsynchronousStream* stream, i32* status) override;
   void destroyIsochronousStream(nQVTOLV100::iIsochronousStream* stream, i32* status) override;
   void addObserver(u32 key, void* observer, i32* status) override;
   void removeObserver(u32 key, void* observer, i32* status) override;
   void getTOLVDeviceDescriptor(nQVTOLV100::iDescriptor* descriptor, i32* status) override;
   void toString(tSSBasicString<char>& text, i32* status) override;

   // The three operations below take a null status like a negative one: they do nothing.

   /// The code of a bus type that an older client names by number; kStatusInvalidValue for a number that has none.
   static tDevEnumeratedAttributes translateOldBusTypeToNewBusType(u32 number, i32* status);

   /// The reverse. A code that has no number counts as kCodeUnknown.
   static u32 translateNewBusTypeToOldBusType(tDevEnumeratedAttributes busType, i32* status);

   /// Calls this device's bus-reset observers, with interrupts locked. Interrupt handlers may call.
   void notifyObserversOfBusReset(u32 data, i32* status);

   /// Fills a device that is not yet in the tree from what the operating system says of it.
   void buildFromDeviceDescriptor(u32 osHandle, tDeviceOSDescriptor const* descriptor, i32* status);

   // The rest is for the module.

   tDeviceConfiguration& _getConfiguration() { return _configuration; }

   /// Does not take the device lock.
   u32 _getAttribute32Bit(tDevAttribute32Bit index, i32* status);

   /// Raises no attribute-changed event.
   void _setAttribute32BitInternal(tDevAttribute32Bit index, u32 value, i32* status);

   u64 _getAttribute64Bit(tDevAttribute64Bit index, i32* status);
   void _setAttribute64Bit(tDevAttribute64Bit index, u64 const& value, i32* status);
   void _setInternal(tDevAttributeEnumerated index, tDevEnumeratedAttributes const& value, i32* status);
   void _setInternal(tDevAttributeSignal index, tSSVector<tDevSignal> const& value, i32* status);
   void _setInternal(tDevAttributeAddress index, tSSVector<tDevAddress> const& value, i32* status);

   /// Sets the host variant and own-bus marker of a device that the operating-system layer found.
   void _setDefaultEnumeratedAttributes(i32* status);

   /// True when `candidate` has every attribute that was written on this device, and all of its user data. The caller
   /// holds the structure lock.
   bool _patternMatches(tDevice& candidate);

   /// Leaves `value` alone when the text runs out of memory. A value of 0 means that the device has no signature.
   void _generateSignature(u64& value, tSSBasicString<char>& text, tSignatureForm form, i32* status);

   /// Gives the device its signature and the user data that is stored under it. What the store cannot give it now
   /// it asks for again at the next use of its records.
   void _initializeSignatureAndStorage(i32* status);

   /// A copy of the record that the device holds under the key, which the caller frees; null and
   /// kWarningUnknownAttribute when there is none. Unlike `get`, it never waits for the store.
   tDevUserData* _getUserData(u32 key, i32* status);

   /// The device's own descriptor, brought up to date with its attributes.
   tDeviceOSDescriptor* _getLegacyConfiguration(i32* status);

   /// The device takes the descriptor over, unless the status is negative, and frees the one before it. Null is
   /// allowed.
   void _setSavedWindowDescriptor(tBusWindowDescriptor* descriptor, i32* status);
   tBusWindowDescriptor* _getSavedWindowDescriptor() const { return _savedWindowDescriptor; }

   /// A device has its stream factory from its first insertion to its deletion. Both need the tree lock.
   void _ensureStreamFactory(i32* status);
   void _deleteStreamFactory();

   /// References that put off the device's deletion. kStatusInvalidValue for a process or a count of 0, and for
   /// taking from a process that holds none; taking more than it holds takes them all.
   void _addProcessReference(u32 process, u32 count, i32* status);
   void _removeProcessReference(u32 process, u32 count, i32* status);
   bool _hasNoProcessReferences();

   /// How many the calling process holds.
   u32 _getProcessReferenceCount();

   tDeviceTree& _getTree() const { return *_tree; }

   tDeviceTreeEntry _treeEntry;

private:
   friend struct tDevAttributeCatalogue;

   using tSignals = tSSVector<tDevSignal>;
   using tAddresses = tSSVector<tDevAddress>;

   void _setAttribute32Bit(tDevAttribute32Bit index, u32 value, u8 access, i32* status);
   void _setEnumerated(tDevAttributeEnumerated index, tDevEnumeratedAttributes value, u8 access, i32* status);
   template <typename tIndex>
   auto _read(tIndex index, i32* status);
   template <typename tIndex, typename tValue>
   void _write(tIndex index, tValue const& value, u8 access, i32* status);
   template <typename tIndex, typename tValue>
   void _writeAndNotify(tIndex index, tValue const& value, u8 access, u32 event, i32* status);
   void _notifyAttributeChanged(u32 kind, u32 index, i32* status);

   static void _getIsochronousBytesPerFrameAvailable(tDevice& device, u32& value, i32* status);
   static void _getInterrupts(tDevice& device, tSignals& value, i32* status);
   static void _getIO(tDevice& device, tAddresses& value, i32* status);
   static void _getSlotPath(tDevice& device, tSSVector<char>& value, i32* status);
   static void _setBusNumber(tDevice& device, u32 const& value, i32* status);
   static void _setSocketNumber(tDevice& device, u32 const& value, i32* status);
   static void _setDefaultConfiguration(tDevice& device, tDevEnumeratedAttributes const& value, i32* status);
   static void _setCurrentTransferRate(tDevice& device, tDevEnumeratedAttributes const& value, i32* status);
   static void _setInterrupts(tDevice& device, tSignals const& value, i32* status);
   static void _setDMAChannels(tDevice& device, tSignals const& value, i32* status);
   static void _setIO(tDevice& device, tAddresses const& value, i32* status);
   static void _setMemory(tDevice& device, tAddresses const& value, i32* status);
   static void _setRAM(tDevice& device, tAddresses const& value, i32* status);
   static void _setPreventIfInTree(tDevice& device, tSSVector<char> const& value, i32* status);

   void _updateOSConfiguration(i32* status);
   void _buildLegacyConfiguration(i32* status);
   static void _setCurrentTransferRateOS(tDevice& device, tDevEnumeratedAttributes rate, i32* status);
   void _getTOLVDeviceDescriptorOS(nQVTOLV100::iDescriptor* descriptor, i32* status);

   void _ensurePCIWindows(i32* status);
   void _probePCIBaseAddresses(i32* status);

   /// What a migration gives the device back once it has read the records under its numeric signature: the string
   /// form made afresh, or the signature that it had.
   enum class tSignatureReturn : u32 { kStringForm, kPresent };

   tDevUserDataNode* _findUserData(u32 key);
   void _setUserData(u32 key, tOwned<tDevUserData> record, i32* status);
   bool _loadUserData(tSignatureReturn back, i32* status);
   void _loadUserDataLeftUnread(i32* status);
   void _updateSignature(tSignatureForm form, i32* status);
   void _storeSignature(u64 value, tSSBasicString<char> const& text, i32* status);
   void _migrateUserData(tSignatureReturn back, i32* status);

   void _createBusResetObserverGroup(i32* status);
   void _removeBusResetObserverGroup();
   void _destroyStream(nQVTOLV100::iStream* stream, i32* status);

   tDeviceTree* const _tree;
   tDevStorageAccessor* const _storage;
   u32 const _handle;

   tLock* _lock = nullptr; ///< Guards the attributes, the user data, the process references and the descriptor.
   tDeviceConfiguration _configuration;
   tDevAttributeTables* _attributes = nullptr;
   tDevUserDataList _userData;
   bool _userDataUnread = false; ///< The store could not give the device all its records at its insertion.
   tDeviceOSDescriptor _osDescriptor;
   bool _building = false; ///< The attributes are coming from the operating system, which need not be told of them.

   tBusWindowDescriptor* _savedWindowDescriptor = nullptr;
   nQVTOLV100::iStreamFactory* _streamFactory = nullptr;

   /// An interrupt-level lock, which keeps a single key and so is never taken twice: while it is held nothing else
   /// runs on the processor, and whoever finds it held is an observer that is being told of a bus reset.
   iSync* _observerLock = nullptr;
   class tObserverLockHold;
   tObserverLockHold* _observerLockHolder = nullptr;

   nQVZOR170::nObserverManager::tObserverManager _observers;
};
