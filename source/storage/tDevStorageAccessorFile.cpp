#include "storage/tDevStorageAccessorFile.h"

#include <qvzor/core/tDevice.h>
#include <qvzor/sync.h>
#include <qvzor/text.h>

namespace {

constexpr u32 kKeyDigits = 8;
constexpr u32 kHexadecimal = 16;

bool hasCallMode(u32 flags)
{
   u32 const mode = flags & tDevStorageAccessor::kCallModeMask;
   return (mode & (mode - 1)) == 0;
}

void requireSignature(tDevice& device, tStatus& status)
{
   if (device._getAttribute64Bit(kDevSignature, status) == 0) status.set(kStatusNotPresent);
}

/// What the names of all the device's entries begin with. It takes the device's lock, so it comes before the store's.
tSSString prefixOf(tDevice& device, tStatus& status)
{
   tSSString signature;
   device.getString(kDevSignatureString, signature, status);

   tSSString prefix{"/QVZORK/zorData/devices/"};
   if (prefix.append(signature).append("/userData/").failed() || signature.failed()) status.set(kStatusMemoryFull);
   return prefix;
}

tSSString entryNameOf(tDevice& device, u32 key, tStatus& status)
{
   char keyText[kKeyDigits + sizeof "/"];
   zorSNPrintf(keyText, sizeof keyText, "%8.8x/", unsigned(key));

   tSSString name = prefixOf(device, status);
   if (name.append(keyText).failed()) status.set(kStatusMemoryFull);
   return name;
}

void parseKey(std::string_view text, u32& key, tStatus& status)
{
   char digits[kKeyDigits + 1] = {};
   text.copy(digits, kKeyDigits);
   if (!std::all_of(digits, digits + kKeyDigits, [](char digit) { return _isDigitInBase(digit, kHexadecimal); }))
      return status.set(kStatusInvalidValue);
   key = zorASCIIToU32Base16(digits);
}

} // namespace

void tDevStorageAccessorFile::remove(tDevice* device, u32 key, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;
   tSSString const name = entryNameOf(*device, key, status);

   tScopedLock held{_lock};
   bool const inSeries = _isOpen();
   _readIfUnread(status);
   _remove(name.view(), status);
   if (!inSeries) close(status);
}

void tDevStorageAccessorFile::set(tDevice* device, u32 key, tDevUserData const* data, i32* callerStatus, u32 flags)
{
   tStatus status{callerStatus};
   if (status.failed()) return;
   if (!hasCallMode(flags) || (flags & (kByKey | kByPosition)) != kByKey) return status.set(kStatusInvalidOperation);

   requireSignature(*device, status);
   tSSString const name = entryNameOf(*device, key, status);

   tScopedLock held{_lock};
   _readIfUnread(status);
   if (data)
      _store(name.view(), {data->bytes(), data->size}, status);
   else
      _remove(name.view(), status);
   _endCall(flags, status);
}

tDevUserData* tDevStorageAccessorFile::get(tDevice* device, u32 index, u32& key, i32* callerStatus, u32 flags)
{
   tStatus status{callerStatus};
   if (status.failed()) return nullptr;
   if (!hasCallMode(flags) || !(flags & (kByKey | kByPosition))) return status.set(kStatusInvalidOperation, nullptr);

   requireSignature(*device, status);
   tSSString const prefix = prefixOf(*device, status);

   tScopedLock held{_lock};
   _readIfUnread(status);
   tDevUserData* const data = flags & kByKey ? nullptr : _readEntry(prefix.view(), index, key, status);
   _endCall(flags, status);
   return data;
}

void tDevStorageAccessorFile::_load()
{
   tStatus status;
   u8 bytes[tDevStorageHeader::kSize] = {};
   open(status);
   readBlock(0, bytes, sizeof bytes, status);
   auto const header = tDevStorageHeader::decode(bytes);
   if (!header.isPlausible()) status.set(kStatusBadFile);

   // The header's sizes are believed, and allocated, only if the last byte that they claim is there.
   readBlock(u32(header.fileSize() - 1), bytes, 1, status);

   tSSVector<u8> image = _read(header.dataOffset + header.dataSize, header.tableSize + header.namesSize, status);
   tDevStorageDirectory directory{header, std::move(image), status};
   if (status.succeeded()) _directory = std::move(directory);
   close(nullptr);

   // A damaged file is an empty store, which the next change replaces. One that could not be read may hold all the
   // devices' data, so nothing changes it until it has been read.
   _readFailure = status.code() == kStatusBadFile ? kStatusSuccess : std::min(status.code(), kStatusSuccess);
}

void tDevStorageAccessorFile::_readIfUnread(tStatus& status)
{
   if (status.failed() || _readFailure == kStatusSuccess) return;

   _load();
   status.set(_readFailure);
}

void tDevStorageAccessorFile::_unload()
{
   tStatus status;
   if (_undo) _prepare(status);
   close(status);
}

void tDevStorageAccessorFile::_forgetEntries()
{
   _directory = {};
   _undo.reset();
   _readFailure = kStatusSuccess;
}

/// Opens the file and makes it agree with the directory. Records that were found before it may be gone.
void tDevStorageAccessorFile::_prepare(tStatus& status)
{
   open(status);
   if (_undo) _takeBack(status);
}

void tDevStorageAccessorFile::_endCall(u32 flags, tStatus& status)
{
   if ((flags & kCallModeMask) != kSeriesCall) close(status);
}

tSSVector<u8> tDevStorageAccessorFile::_read(u32 offset, u32 size, tStatus& status)
{
   tSSVector<u8> bytes{status.succeeded() ? size : 0};
   if (status.succeeded() && !bytes.resize(size)) status.set(kStatusMemoryFull);
   _readListed(offset, bytes.data(), size, status);
   return bytes;
}

/// Reads bytes that the file held when it was loaded. Should it have been cut short under the store since, that fails
/// as any read does: only a load takes a file that ends too soon for an empty store.
void tDevStorageAccessorFile::_readListed(u32 offset, void* buffer, u32 size, tStatus& status)
{
   if (status.failed()) return;

   tStatus read;
   readBlock(offset, buffer, size, read);
   status.set(read.code() == kStatusBadFile ? kStatusFileReadFailed : read.code());
}

tDevUserData* tDevStorageAccessorFile::_readEntry(std::string_view prefix, u32 index, u32& key, tStatus& status)
{
   tDevStorageRecord const* const record = _directory.findByPrefix(prefix, index);
   if (status.failed() || !record) return nullptr;

   auto* const block = new u8[sizeof(tDevUserData) + record->size];
   if (!block) return status.set(kStatusMemoryFull, nullptr);

   auto* const data = new (block) tDevUserData{kUserDataPersistent, record->size};
   u32 const position = _directory.header().dataOffset + record->offset;
   std::string_view suffix = record->name;
   suffix.remove_prefix(prefix.size());
   parseKey(suffix, key, status);
   _prepare(status);
   _readListed(position, data->bytes(), data->size, status);
   if (status.failed()) std::fill_n(data->bytes(), data->size, 0);
   return data;
}

void tDevStorageAccessorFile::_store(std::string_view name, tBytes data, tStatus& status)
{
   _prepare(status);
   if (status.failed()) return;

   tDevStorageRecord const* const record = _directory.find(name);
   if (!record) return _append(name, data, status);
   if (data.size() <= record->size) return _overwrite(*record, data, status);
   _compact(*record, data, status);
}

void tDevStorageAccessorFile::_remove(std::string_view name, tStatus& status)
{
   if (!_directory.find(name)) return;

   _prepare(status);
   tDevStorageRecord const* const record = _directory.find(name);
   if (status.succeeded() && record) _compact(*record, std::nullopt, status);
}

void tDevStorageAccessorFile::_append(std::string_view name, tBytes data, tStatus& status)
{
   tDevStorageHeader const& header = _directory.header();
   tSSVector<tDevStorageRecord> records{_directory.records().size() + 1};
   records.insert(records.end(), _directory.records().data(), _directory.records().size());
   records.push_back({name, header.dataSize, u32(data.size())});

   _commit({header.dataOffset, std::uint64_t{header.dataSize} + data.size(), records, status}, data,
           {header.dataSize, {}}, status);
}

void tDevStorageAccessorFile::_overwrite(tDevStorageRecord const& record, tBytes data, tStatus& status)
{
   tDevStorageHeader const& header = _directory.header();
   tSSVector<tDevStorageRecord> records = _directory.records();
   if (!records.failed()) records[u32(&record - _directory.records().data())].size = u32(data.size());

   tUndo undo{record.offset, _read(header.dataOffset + record.offset, u32(data.size()), status)};
   _commit({header.dataOffset, header.dataSize, records, status}, data, std::move(undo), status);
}

/// Packs all entries but one back to back. A replacement for that one goes at the end.
void tDevStorageAccessorFile::_compact(tDevStorageRecord const& dropped, std::optional<tBytes> replacement,
                                       tStatus& status)
{
   tDevStorageHeader const& header = _directory.header();
   tUndo undo{0, _read(header.dataOffset, header.dataSize, status)};
   if (status.failed()) return;

   tSSVector<tDevStorageRecord> records{_directory.records().size()};
   tSSVector<u8> packed{header.dataSize};
   auto const pack = [&](std::string_view name, tBytes data) {
      records.push_back({name, packed.size(), u32(data.size())});
      if (!packed.insert(packed.end(), data.data(), u32(data.size()))) status.set(kStatusMemoryFull);
   };

   for (tDevStorageRecord const& record : _directory.records())
      if (&record != &dropped) pack(record.name, tBytes{undo.bytes}.subspan(record.offset, record.size));
   if (replacement) pack(dropped.name, *replacement);

   _commit({header.dataOffset, packed.size(), records, status}, packed, std::move(undo), status);
}

/// Writes `data` where the bytes of `undo` were, and makes `changed` the directory; or leaves all as it was.
void tDevStorageAccessorFile::_commit(tDevStorageDirectory changed, tBytes data, tUndo undo, tStatus& status)
{
   if (status.failed()) return;

   _write(changed, undo.offset, data, status);
   if (status.succeeded()) {
      _directory = std::move(changed);
   } else {
      tStatus undoStatus;
      _undo = std::move(undo);
      _takeBack(undoStatus);
   }
}

void tDevStorageAccessorFile::_write(tDevStorageDirectory const& directory, u32 offset, tBytes data, tStatus& status)
{
   tDevStorageHeader const& header = directory.header();
   _writeHeader(header, false, status);
   writeBlock(header.dataOffset + offset, data.data(), u32(data.size()), status);
   writeBlock(header.dataOffset + header.dataSize, directory.image().data(), u32(directory.image().size()), status);
   flush(status);
   _writeHeader(header, true, status);
}

void tDevStorageAccessorFile::_writeHeader(tDevStorageHeader header, bool valid, tStatus& status)
{
   u8 bytes[tDevStorageHeader::kSize];
   header.valid = valid;
   header.encode(bytes);
   writeBlock(0, bytes, sizeof bytes, status);
   flush(status);
}

void tDevStorageAccessorFile::_takeBack(tStatus& status)
{
   _write(_directory, _undo->offset, _undo->bytes, status);
   if (status.succeeded()) _undo.reset();
}
