// Drivers' own records on a device, and the OS attributes, which share their list.
#include "bus/device/deviceText.h"
#include "log/moduleLog.h"
#include "storage/tDevStorageAccessor.h"

#include <qvzor/core/tDevice.h>
#include <qvzor/core/tDeviceTree.h>
#include <qvzor/core/tLock.h>
#include <qvzor/sync.h>

#include <cstring>

namespace {

constexpr u32 kLargestRecord = UINT32_MAX - sizeof(tDevUserData);

/// Null with a negative status.
tOwned<tDevUserData> makeRecord(u32 kind, u32 size, void const* bytes, tStatus& status)
{
   if (size > kLargestRecord) return status.set(kStatusBadSize, nullptr);

   void* const storage = _busAllocate(sizeof(tDevUserData) + size);
   if (!storage) return status.set(kStatusMemoryFull, nullptr);

   tOwned<tDevUserData> record{::new (storage) tDevUserData{kind, size}};
   std::memcpy(record->bytes(), bytes, size);
   return record;
}

bool isPersistent(tOwned<tDevUserData> const& record) { return record && record->kind == kUserDataPersistent; }

/// The records under the device's present signature. An entry whose name holds no key is no record, and is skipped;
/// so is one under a key that drivers cannot use, which is an OS attribute's: those are the OS's, and never stored.
/// Any other entry that cannot be had fails the load, which still returns the records that it read.
tDevUserDataList _loadStoredUserData(tDevStorageAccessor& storage, tDevice& device, tStatus& status)
{
   tDevUserDataList records;
   if (status.failed()) return records;

   tStatus firstFailure;
   u32 index = 0;
   u32 key = 0;
   for (;; ++index) {
      tStatus entryStatus;
      tOwned<tDevUserData> record{storage.get(&device, index, key, entryStatus, tDevStorageAccessor::kReadInSeries)};
      if (entryStatus.code() != kStatusInvalidValue) firstFailure.set(entryStatus.code());
      if (!record) break;
      bool const isDrivers = key < kUserDataKeyLimit;
      if (entryStatus.succeeded() && isDrivers && !records.push_back({key, std::move(record)}))
         status.set(kStatusMemoryFull);
   }

   // Reading past the end closes the file.
   _memDelete(storage.get(&device, index + 1, key, tStatus{}, tDevStorageAccessor::kReadLast));

   status.set(firstFailure.code());
   return records;
}

void _storeUserData(tDevStorageAccessor& storage, tDevice& device, tDevUserDataList const& records, tStatus& status)
{
   for (auto const& [key, record] : records)
      if (status.succeeded()) storage.set(&device, key, record.get(), status, tDevStorageAccessor::kStoreOne);
}

void _removeStoredUserData(tDevStorageAccessor& storage, tDevice& device, tDevUserDataList const& records)
{
   tStatus status;
   for (tDevUserDataNode const& node : records)
      if (status.succeeded()) storage.remove(&device, node.key, status);
}

struct tSignature {
   u64 value;
   tSSString text;
};

tSignature signatureOf(tDevice& device, tStatus& status)
{
   tSignature present{device._getAttribute64Bit(kDevSignature, status), {}};
   device.getString(kDevSignatureString, present.text, status);
   return present;
}

/// The string form or, when that cannot be made, the numeric one.
tSignature chooseSignature(tDevice& device, tStatus& status)
{
   tSignature named;
   device._generateSignature(named.value, named.text, tSignatureForm::kString, status);
   if (status.succeeded()) return named;

   _appendProductSlotPathSignature(device, named.text, nullptr);
   ZOR_LOG_FAILURE("Device Signature generation failed (%d) on device %s\n!", status.code(), named.text.c_str());
   status.overwrite(kStatusSuccess);

   // A text that ran out of memory stays failed, so the second attempt has its own.
   tSignature numeric;
   device._generateSignature(numeric.value, numeric.text, tSignatureForm::kNumeric, status);
   return numeric;
}

} // namespace

tDevUserData* tDevice::get(u32 key, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (key >= kUserDataKeyLimit) return status.set(kStatusInvalidValue, nullptr);

   _loadUserDataLeftUnread(status);
   return _getUserData(key, status);
}

void tDevice::set(u32 key, tDevUserData const* record, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;
   if (key >= kUserDataKeyLimit) return status.set(kStatusInvalidValue);

   // Even a record that is not persistent may replace a stored one, whose entry it then removes.
   _loadUserDataLeftUnread(status);
   if (status.failed()) return;
   _setUserData(key, record ? makeRecord(record->kind, record->size, record->bytes(), status) : nullptr, status);
}

void* tDevice::get(tDevAttributeOS code, i32* status)
{
   tDevUserData* const record = _getUserData(code, status);
   return record ? std::memmove(record, record->bytes(), record->size) : nullptr;
}

void tDevice::set(tDevAttributeOS code, u32 size, void* bytes, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;

   _setUserData(code, bytes && size != 0 ? makeRecord(kUserDataVolatile, size, bytes, status) : nullptr, status);
}

tDevUserDataNode* tDevice::_findUserData(u32 key)
{
   tDevUserDataNode* const found = std::ranges::find(_userData, key, &tDevUserDataNode::key);
   return found == _userData.end() ? nullptr : found;
}

tDevUserData* tDevice::_getUserData(u32 key, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return nullptr;

   tScopedLock held{*_lock};
   tDevUserDataNode const* const node = _findUserData(key);
   if (!node) return status.set(kWarningUnknownAttribute, nullptr);
   return makeRecord(node->record->kind, node->record->size, node->record->bytes(), status).release();
}

void tDevice::_setUserData(u32 key, tOwned<tDevUserData> record, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;

   tScopedLock held{*_lock};

   // A list that could not grow takes no more records, so the old one must not make way for this one.
   if (record && _userData.failed()) return status.set(kStatusMemoryFull);

   if (tDevUserDataNode* const old = _findUserData(key)) {
      tStatus removal;
      if (!record || isPersistent(record) || isPersistent(old->record))
         _storage->set(this, key, nullptr, removal, tDevStorageAccessor::kStoreOne);

      // An entry that nothing will overwrite comes back after a restart, so the record stays for another try.
      if (removal.failed() && isPersistent(old->record) && !isPersistent(record)) return status.set(removal.code());
      _userData.erase(old);
   }
   if (!record) return;

   // The list makes room first, so that the store never holds what the device was refused.
   if (!_userData.push_back({key, std::move(record)})) return status.set(kStatusMemoryFull);
   if (isPersistent(_userData.back().record))
      _storage->set(this, key, _userData.back().record.get(), status, tDevStorageAccessor::kStoreOne);
   if (status.failed()) _userData.pop_back();
}

void tDevice::_initializeSignatureAndStorage(i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;

   // What an earlier insertion could not load, this one loads afresh. A late load that is under way ends first.
   {
      tScopedLock held{*_lock};
      _userDataUnread = false;
   }

   auto const [value, text] = chooseSignature(*this, status);
   _storeSignature(value, text, status);
   bool loaded = true;
   if (value == 0) {
      status.set(kStatusNotPresent);
   } else {
      _storage->createStorageSpace(this, status);
      loaded = _loadUserData(tSignatureReturn::kStringForm, status);
   }

   tScopedLock held{*_lock};
   _userDataUnread = !loaded;
}

/// Gives the device what the store holds under its signature or, when there is nothing, under its numeric one. False
/// when the store could not give it all of that.
bool tDevice::_loadUserData(tSignatureReturn back, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return true;

   tStatus reading;
   tDevUserDataList records = _loadStoredUserData(*_storage, *this, reading);
   if (reading.succeeded() && records.empty()) {
      tSSString text;
      getString(kDevSignatureString, text, nullptr);
      _migrateUserData(back, status);

      // Without a signature the device has no stored records, so there is nothing to ask for again.
      if (status.failed()) {
         ZOR_LOG_FAILURE("(%d) Unable to migrate persistent storage data for device %s\n!", status.code(),
                         text.c_str());
         _setAttribute64Bit(kDevSignature, u64{}, nullptr);
         return true;
      }
      records = _loadStoredUserData(*_storage, *this, reading);
   }

   // The records that could be read are the device's all the same. One that could not leaves a gap, which a driver
   // would fill unaware, and so the load is not done.
   for (auto& [key, record] : records) _setUserData(key, std::move(record), status);
   status.set(reading.code());
   return status.succeeded();
}

/// Loads the records that the store could not give the device at its insertion, and fails with the store's status
/// while it still cannot.
void tDevice::_loadUserDataLeftUnread(i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;
   {
      tScopedLock held{*_lock};
      if (!_userDataUnread) return;
   }

   // The structure lock ranks above the device's, and a migration may need it to make the signature's text. Held
   // here, it also keeps searches, which lock two devices at once, clear of the chassis that a module's text reads.
   tScopedLock structureHeld{_tree->_getStructureLock()};
   tScopedLock held{*_lock};
   if (_userDataUnread) _userDataUnread = !_loadUserData(tSignatureReturn::kPresent, status);
}

/// Copies what is stored under the numeric signature to the string signature. The old entries stay.
void tDevice::_migrateUserData(tSignatureReturn back, i32* callerStatus)
{
   tStatus status{callerStatus};

   // A device whose records come after its insertion keeps the signature that it was given then: it may have left
   // the tree since, and its slot path with it.
   tSignature const present = back == tSignatureReturn::kPresent ? signatureOf(*this, status) : tSignature{};
   if (status.failed()) return;

   // All are copied or none: half a copy would keep the next insertion from trying again.
   _updateSignature(tSignatureForm::kNumeric, status);
   tDevUserDataList const records = _loadStoredUserData(*_storage, *this, status);

   tStatus restoration;
   if (back == tSignatureReturn::kPresent)
      _storeSignature(present.value, present.text, restoration);
   else
      _updateSignature(tSignatureForm::kString, restoration);
   status.set(restoration.code());
   if (status.failed()) return;

   _storeUserData(*_storage, *this, records, status);
   if (status.failed()) _removeStoredUserData(*_storage, *this, records);
}
