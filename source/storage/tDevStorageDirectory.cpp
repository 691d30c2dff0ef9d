#include "storage/tDevStorageDirectory.h"

#include <qvzor/byteOrder.h>

#include <initializer_list>
#include <optional>
#include <utility>

namespace {

constexpr u32 kRecordSize = 16;
constexpr u32 kLongestName = 0xFFFF;

/// The length before a name and the NUL after it.
constexpr u32 kNameOverhead = sizeof(u16) + 1;

u32 takeWord(u8 const*& source) { return loadBigEndian<u32>(std::exchange(source, source + sizeof(u32))); }

u8* putWords(u8* destination, std::initializer_list<u32> words)
{
   for (u32 word : words) storeBigEndian<u32>(std::exchange(destination, destination + sizeof word), word);
   return destination;
}

/// Takes the first name off `names`, unless it is not whole.
std::optional<std::string_view> takeName(std::span<u8 const>& names)
{
   if (names.size() < kNameOverhead) return std::nullopt;

   u32 const length = loadBigEndian<u16>(names.data());
   auto const* const text = reinterpret_cast<char const*>(names.data() + sizeof(u16));
   if (length > names.size() - kNameOverhead || text[length] != '\0') return std::nullopt;

   names = names.subspan(length + kNameOverhead);
   return std::string_view{text, length};
}

u8* putName(u8* destination, std::string_view name)
{
   storeBigEndian<u16>(destination, u16(name.size()));
   destination = std::ranges::copy(name, destination + sizeof(u16)).out;
   *destination = '\0';
   return destination + 1;
}

} // namespace

tDevStorageHeader tDevStorageHeader::decode(std::span<u8 const, kSize> bytes)
{
   u8 const* next = bytes.data();
   return {takeWord(next), takeWord(next), takeWord(next), takeWord(next), takeWord(next)};
}

void tDevStorageHeader::encode(std::span<u8, kSize> bytes) const
{
   std::ranges::fill(bytes, 0);
   putWords(bytes.data(), {dataOffset, dataSize, tableSize, namesSize, valid});
}

bool tDevStorageHeader::isPlausible() const
{
   return valid != 0 && dataOffset >= kSize && tableSize % kRecordSize == 0 && fileSize() <= kLongestFile;
}

tDevStorageDirectory::tDevStorageDirectory(tDevStorageHeader const& header, tSSVector<u8> image, i32* callerStatus)
   : _header{header}, _image{std::move(image)}
{
   tStatus status{callerStatus};
   if (status.succeeded()) _decodeImage(status);
}

tDevStorageDirectory::tDevStorageDirectory(u32 dataOffset, std::uint64_t dataSize,
                                           tSSVector<tDevStorageRecord> const& records, i32* callerStatus)
   : _header{.dataOffset = dataOffset, .dataSize = requestSize(dataSize), .tableSize = records.size() * kRecordSize}
{
   tStatus status{callerStatus};
   if (records.failed()) status.set(kStatusMemoryFull);

   for (tDevStorageRecord const& record : records) {
      if (record.name.size() > kLongestName) status.set(kStatusBadSize);
      _header.namesSize += u32(record.name.size()) + kNameOverhead;
   }
   if (!_header.isPlausible()) status.set(kStatusBadSize);
   if (status.succeeded() && !_image.resize(_header.tableSize + _header.namesSize)) status.set(kStatusMemoryFull);
   if (status.failed()) return;

   u8* next = _image.data();
   for (u32 i = 0; i < records.size(); ++i) next = putWords(next, {i, records[i].offset, records[i].size, 0});
   for (tDevStorageRecord const& record : records) next = putName(next, record.name);
   _decodeImage(status);
}

tDevStorageRecord const* tDevStorageDirectory::find(std::string_view name) const
{
   auto const* const found = std::ranges::find(_records, name, &tDevStorageRecord::name);
   return found != _records.end() ? found : nullptr;
}

tDevStorageRecord const* tDevStorageDirectory::findByPrefix(std::string_view prefix, u32 index) const
{
   for (tDevStorageRecord const& record : _records)
      if (record.name.starts_with(prefix) && index-- == 0) return &record;
   return nullptr;
}

void tDevStorageDirectory::_decodeImage(tStatus& status)
{
   std::span<u8 const> names = image().subspan(_header.tableSize);
   std::uint64_t dataEnd = 0;

   for (u32 i = 0; i < _header.tableSize / kRecordSize; ++i) {
      u8 const* next = _image.data() + i * kRecordSize;
      u32 const nameIndex = takeWord(next);
      u32 const offset = takeWord(next);
      u32 const size = takeWord(next);
      std::optional<std::string_view> const name = takeName(names);

      bool const inOrder = nameIndex == i && offset >= dataEnd;
      dataEnd = std::uint64_t{offset} + size;
      if (!name || !inOrder || dataEnd > _header.dataSize) return status.set(kStatusBadFile);
      if (!_records.push_back({*name, offset, size})) return status.set(kStatusMemoryFull);
   }

   // Names without a record are dropped by the next change, but they too must be whole.
   while (!names.empty())
      if (!takeName(names)) return status.set(kStatusBadFile);
}
