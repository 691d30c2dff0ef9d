// Drivers' own records on a device, and the OS attributes, which share their list.
#include "bus/device/deviceText.h"
#include "log/moduleLog.h"
#include "storage/tDevStorageAccessor.h"

#include <qvzor/core/tDevice.h>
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

/// How many of the stored records a load needs. One that gets none of them always fails: the caller must not take
/// a store that failed for one that is empty.
enum class tNeeded { kAny, kAll };

/// The records under the device's present signature. An entry whose name holds no key is no record, and is skipped;
/// so is one under a key that drivers cannot use, which is an OS attribute's: those are the OS's, and never stored.
tDevUserDataList _loadStoredUserData(tDevStorageAccessor& storage, tDevice& device, tNeeded needed, tStatus& status)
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

   if (records.empty() || needed == tNeeded::kAll) status.set(firstFailure.code());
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

tDevUserData* tDevice::get(u32 key, i32* status)
{
   if (key >= kUserDataKeyLimit) return tStatus{status}.set(kStatusInvalidValue, nullptr);
   return _getUserData(key, status);
}

void tDevice::set(u32 key, tDevUserData const* record, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;
   if (key >= kUserDataKeyLimit) return status.set(kStatusInvalidValue);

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

   auto const [value, text] = chooseSignature(*this, status);
   _storeSignature(value, text, status);
   if (value == 0) return status.set(kStatusNotPresent);

   _storage->createStorageSpace(this, status);
   tDevUserDataList records = _loadStoredUserData(*_storage, *this, tNeeded::kAny, status);
   if (status.failed()) return;

   if (records.empty()) records = _migrateUserData(status);
   if (status.failed()) {
      ZOR_LOG_FAILURE("(%d) Unable to migrate persistent storage data for device %s\n!", status.code(), text.c_str());
      return _setAttribute64Bit(kDevSignature, u64{}, nullptr);
   }

   for (auto& [key, record] : records) _setUserData(key, std::move(record), status);
}

/// Copies what is stored under the numeric signature to the string signature, and returns it. The old entries stay.
tDevUserDataList tDevice::_migrateUserData(i32* callerStatus)
{
   tStatus status{callerStatus};

   // All are copied or none: half a copy would keep the next insertion from trying again.
   _updateSignature(tSignatureForm::kNumeric, status);
   tDevUserDataList const records = _loadStoredUserData(*_storage, *this, tNeeded::kAll, status);

   tStatus restoration;
   _updateSignature(tSignatureForm::kString, restoration);
   status.set(restoration.code());
   if (status.failed()) return {};

   _storeUserData(*_storage, *this, records, status);
   if (status.failed()) _removeStoredUserData(*_storage, *this, records);
   return _loadStoredUserData(*_storage, *this, tNeeded::kAny, status);
}
