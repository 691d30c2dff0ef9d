/*
 * Stores named values in a list and finds them through a hash index with open addressing. Setting
 * a name again empties the old entry and appends a new one; once emptied entries make up more than
 * half, the list is compacted and the index refilled. Reads go from the name to its slot and on to
 * the value, and copy the data out after checking type and size. A collection asks its own values
 * first, then its child keys in the order they were added.
 */
#include "registry/tRegistryKey.h"

#include <qvzor/byteOrder.h>
#include <qvzor/status.h>
#include <qvzor/text.h>

namespace {

using tValue = tRegistryKey::tRegistryValue;

// An index entry is a position in `_values` plus one, so the first value has entry 1 and 0 is left
// to mean free.
constexpr u32 kFreeSlot = 0;
constexpr u32 kNowhere = UINT32_MAX;
// A power of two, and only ever doubled, because `_slotOf` masks the hash with the size less one.
constexpr u32 kFirstIndexSize = 16;

/// FNV-1a, over the name with 'A' to 'Z' in lower case, so that names that differ only in case hash alike.
u32 hashOf(char const* name)
{
   constexpr u32 kOffsetBasis = 2'166'136'261, kPrime = 16'777'619;
   u32 hash = kOffsetBasis;
   for (; *name != '\0'; ++name) {
      // Names that `zorStriCmp` finds equal must hash alike, or a search starts at the wrong slot.
      // The cast keeps bytes above 127 from being sign-extended.
      u8 const byte = u8(*name);
      hash = (hash ^ (byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte)) * kPrime;
   }
   return hash;
}

tOwned<tValue> makeValue(char const* name, void const* data, u32 size, tValue::tType type)
{
   u32 const nameSize = zorStrLen(name) + 1;
   // One block holds the value, its name and its data. The name "Mode" with 4 bytes of data takes
   // 9 bytes after the `tValue`, the data starting at the fifth of them counted from 0, so it has
   // no alignment to rely on. The sum is in 64 bits so that it cannot wrap.
   auto* const block = new char[requestSize(std::uint64_t{sizeof(tValue)} + nameSize + size)];
   if (!block) return nullptr;

   char* const nameCopy = block + sizeof(tValue);
   auto* const dataCopy = reinterpret_cast<u8*>(std::copy_n(name, nameSize, nameCopy));
   std::copy_n(static_cast<u8 const*>(data), size, dataCopy);
   return tOwned<tValue>{new (block) tValue{nameCopy, dataCopy, size, type}};
}

bool canBeReadAs(tValue const& value, tValue::tType wanted)
{
   if (wanted == value.type || wanted == tValue::kBinary) return true;
   return wanted == tValue::kNumber && value.type == tValue::kBinary && value.size <= sizeof(u32);
}

/// The value in a block of the size that the key reports for it.
tOwned<char> copyValue(tRegistryKey const& key, char const* name, tValue::tType type, u32& size, tStatus& status)
{
   size = key.getValueSize(name, status);
   if (status.failed()) return nullptr;

   tOwned<char> copy{new char[size]};
   if (!copy) return status.set(kStatusMemoryFull, nullptr);

   key._getValueAsBinary(name, copy.get(), size, type, nullptr, status);
   return status.succeeded() ? std::move(copy) : nullptr;
}

} // namespace

tRegistryKey::tRegistryKey(i32* status)
{
   if (_values.failed()) tStatus{status}.set(kStatusMemoryFull);
}

void tRegistryKey::setValue(char const* name, void const* data, u32 size, i32* status)
{
   _setValue(name, data, size, tValue::kBinary, status);
}

void tRegistryKey::setValue(char const* name, char const* text, i32* status)
{
   // The terminator counts: "abc" is stored as 4 bytes, and `getValueAsString` relies on finding
   // it.
   _setValue(name, text, zorStrLen(text) + 1, tValue::kString, status);
}

void tRegistryKey::setValue(char const* name, u32 value, i32* status)
{
   u8 bytes[sizeof value];
   storeBigEndian<u32>(bytes, value);
   _setValue(name, bytes, sizeof bytes, tValue::kNumber, status);
}

u32 tRegistryKey::getValueSize(char const* name, i32* callerStatus) const
{
   tStatus status{callerStatus};
   if (status.failed()) return 0;

   auto const* const found = _find(name);
   return found ? found->size : status.set(kStatusInvalidObject, u32{0});
}

void* tRegistryKey::getValueAsBinary(char const* name, void* buffer, u32 bufferSize, u32* size, i32* status) const
{
   return _getValueAsBinary(name, buffer, bufferSize, tValue::kBinary, size, status);
}

void tRegistryKey::getValueAsString(char const* name, tSSString* text, i32* callerStatus) const
{
   tStatus status{callerStatus};
   if (status.failed()) return;

   text->clear();
   u32 size;
   tOwned<char> const copy = copyValue(*this, name, tValue::kString, size, status);
   if (copy && text->assign(copy.get()).failed()) status.set(kStatusMemoryFull);
}

u32 tRegistryKey::getValueAsU32(char const* name, i32* status) const
{
   // Zeroed so that a short value is padded and a failed read gives 0. The number 0x12345678 reads
   // back as 0x78563412, the binary bytes 34 12 as 0x1234.
   u8 bytes[sizeof(u32)] = {};
   _getValueAsBinary(name, bytes, sizeof bytes, tValue::kNumber, nullptr, status);
   return loadLittleEndian<u32>(bytes);
}

void* tRegistryKey::getAndAllocate(char const* name, u32* size, i32* callerStatus) const
{
   tStatus status{callerStatus};
   u32 unwanted;
   return copyValue(*this, name, tValue::kBinary, size ? *size : unwanted, status).release();
}

void tRegistryKey::freeValueData(void* data) const { _memDelete(data); }

void tRegistryKey::_setValue(char const* name, void const* data, u32 size, tValue::tType type, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;

   _dropReplaced();
   if (u32 const old = _positionOf(name); old != kNowhere) {
      // The slot keeps its entry. If X sits in slot 5 and Y, with the same hash, in slot 6, a free
      // slot 5 would end the search for Y too early. A failure further down leaves the name
      // without a value.
      _values[old].reset();
      ++_replaced;
   }
   if (!_makeRoomInIndex()) return status.set(kStatusMemoryFull);

   tOwned<tValue> value = makeValue(name, data, size, type);
   if (!value || !_values.push_back(std::move(value))) return status.set(kStatusMemoryFull);
   // After the append the size is the new position plus one. The slot is looked up only now
   // because `_makeRoomInIndex` may have rebuilt the index.
   _index[_slotOf(name)] = _values.size();
   ++_indexed;
}

void* tRegistryKey::_getValueAsBinary(char const* name, void* buffer, u32 bufferSize, tValue::tType type, u32* size,
                                      i32* callerStatus) const
{
   tStatus status{callerStatus};
   if (size) *size = 0;
   if (status.failed()) return nullptr;

   auto const* const found = _find(name);
   if (!found) return status.set(kStatusInvalidValue, nullptr);

   tValue const& value = *found;
   // Set before the checks, so a caller whose 4-byte buffer is too small for 10 bytes learns the
   // 10 along with kStatusBadSize.
   if (size) *size = value.size;
   if (!canBeReadAs(value, type)) return status.set(kStatusInvalidValue, nullptr);
   if (value.size > bufferSize) return status.set(kStatusBadSize, nullptr);

   std::copy_n(value.data, value.size, static_cast<u8*>(buffer));
   return buffer;
}

tValue const* tRegistryKey::_find(char const* name) const
{
   u32 const position = _positionOf(name);
   return position != kNowhere ? _values[position].get() : nullptr;
}

u32 tRegistryKey::_positionOf(char const* name) const
{
   if (_index.empty()) return kNowhere;
   u32 const entry = _index[_slotOf(name)];
   return entry != kFreeSlot ? entry - 1 : kNowhere;
}

/// The slot that holds the value of this name, or else the free slot at which the search ended.
u32 tRegistryKey::_slotOf(char const* name) const
{
   // Needs an index with at least one free slot, or the loop would not end. Emptied values do not
   // match and are passed over.
   u32 const mask = _index.size() - 1;
   for (u32 slot = hashOf(name) & mask;; slot = (slot + 1) & mask) {
      u32 const entry = _index[slot];
      if (entry == kFreeSlot) return slot;

      tOwned<tValue> const& value = _values[entry - 1];
      if (value && zorStriCmp(value->name, name) == 0) return slot;
   }
}

/// False when a larger index finds no memory; the index then stays as it was.
bool tRegistryKey::_makeRoomInIndex()
{
   // Keeps the index at most half full: 16 slots take 8 entries, and the ninth doubles them to 32.
   // Entries of emptied values count, as they take up slots too.
   if (2 * (std::uint64_t{_indexed} + 1) <= _index.size()) return true;

   u32 const size = std::max(2 * _index.size(), kFirstIndexSize);
   tSSVector<u32> larger{size};
   if (!larger.resize(size)) return false;

   _index.swap(larger);
   _fillIndex();
   return true;
}

void tRegistryKey::_dropReplaced()
{
   // One name set over and over has 3 entries after three calls, 2 of them empty; the fourth call
   // sees 2 > 1 and drops both. The positions shift, so the index has to be refilled.
   if (_replaced <= _values.size() / 2) return;

   _values.erase(std::remove(_values.begin(), _values.end(), nullptr), _values.end());
   _replaced = 0;
   _fillIndex();
}

void tRegistryKey::_fillIndex()
{
   std::ranges::fill(_index, kFreeSlot);
   _indexed = 0;
   for (u32 position = 0; position < _values.size(); ++position) {
      if (!_values[position]) continue;
      _index[_slotOf(_values[position]->name)] = position + 1;
      ++_indexed;
   }
}

tRegistryKeyCollection::tRegistryKeyCollection(i32* status) : tRegistryKey{status}
{
   if (_children.failed()) tStatus{status}.set(kStatusMemoryFull);
}

void tRegistryKeyCollection::addKey(tRegistryKey const* key, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.succeeded() && !_children.push_back(key)) status.set(kStatusMemoryFull);
}

/// Any failure, a wrong type too, passes the question on. When all fail, the last failure is the caller's.
template <typename tAskSelf, typename tAskChild>
auto tRegistryKeyCollection::_firstAnswer(tAskSelf askSelf, tAskChild askChild, i32* callerStatus) const
{
   tStatus status{callerStatus};
   if (status.failed()) return askSelf(status);

   tStatus attempt;
   auto answer = askSelf(attempt);
   for (u32 i = 0; attempt.failed() && i < _children.size(); ++i) {
      // A getter does nothing while its status is failed, so the old failure has to go before the
      // next key is asked.
      attempt.overwrite(kStatusSuccess);
      answer = askChild(*_children[i], attempt);
   }
   return status.set(attempt.code(), answer);
}

u32 tRegistryKeyCollection::getValueSize(char const* name, i32* status) const
{
   // The qualified call stays with this key's own values; a plain one would come back here. A
   // child that is a collection goes on to its own children.
   return _firstAnswer([&](i32* attempt) { return tRegistryKey::getValueSize(name, attempt); },
                       [&](tRegistryKey const& child, i32* attempt) { return child.getValueSize(name, attempt); },
                       status);
}

void* tRegistryKeyCollection::_getValueAsBinary(char const* name, void* buffer, u32 bufferSize, tValue::tType type,
                                                u32* size, i32* status) const
{
   return _firstAnswer(
      [&](i32* attempt) { return tRegistryKey::_getValueAsBinary(name, buffer, bufferSize, type, size, attempt); },
      [&](tRegistryKey const& child, i32* attempt) {
         // Each key asked writes `size` afresh, so when all fail it comes from the last one.
         return child._getValueAsBinary(name, buffer, bufferSize, type, size, attempt);
      },
      status);
}
