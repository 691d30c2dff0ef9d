// How a device keeps the attributes of one kind.
#pragma once

#include <qvzor/status.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

class tDevice;

namespace nAttributeAccess {
inline constexpr u8 kPresent = 0x01;
inline constexpr u8 kRead = 0x02;
inline constexpr u8 kInternalWrite = 0x04;
inline constexpr u8 kPublicWrite = 0x08;

inline constexpr u8 kAll = kPresent | kRead | kInternalWrite | kPublicWrite;
inline constexpr u8 kReadOnlyForClients = kAll & ~kPublicWrite;
} // namespace nAttributeAccess

/// True for a container that ran out of memory.
template <typename T>
bool isDamaged(T const& value)
{
   if constexpr (requires { value.failed(); })
      return value.failed();
   else
      return false;
}

/// What is the same for one attribute on every device. A container cannot be a constant, so a value is given as the
/// `tSeed` that it is constructed from.
///
/// Hooks run under the device lock, and only with a status that is not negative.
template <typename tIndexType, typename tValueType, auto kUsualSeed>
struct tDevAttributeRecord {
   using tIndex = tIndexType;
   using tValue = tValueType;
   using tSeed = decltype(kUsualSeed);

   tIndex index;
   tSeed initial = kUsualSeed;
   u8 access = nAttributeAccess::kAll;

   /// Brings the stored value up to date before each read.
   void (*get)(tDevice&, tValue&, i32*) = nullptr;

   /// Refuses a write by making the status negative.
   void (*preSet)(tDevice&, tValue const&, i32*) = nullptr;
   void (*postSet)(tDevice&, tValue const&, i32*) = nullptr;
};

/// One device's values for a constant array of records. The caller holds the device lock.
template <auto const& kRecords>
class tDevAttributeTable {
public:
   using tRecord = std::remove_cvref_t<decltype(kRecords[0])>;
   using tIndex = typename tRecord::tIndex;
   using tValue = typename tRecord::tValue;
   using tSeed = typename tRecord::tSeed;

   /// The hooks are given `owner`. A read that fails answers `tableDefault`.
   tDevAttributeTable(tDevice& owner, tSeed tableDefault)
      : tDevAttributeTable{owner, tableDefault, std::make_index_sequence<kCount>{}}
   {}

   /// True when construction ran out of memory.
   bool failed() const
   {
      for (tSlot const& slot : _slots)
         if (isDamaged(slot.value)) return true;
      return false;
   }

   /// A copy of the value; the table's default when it cannot be read.
   tValue read(tIndex index, tStatus& status)
   {
      tValue const* const stored = _refresh(index, status);
      tValue copy = stored ? tValue(*stored) : tValue(_default);
      if (isDamaged(copy)) status.set(kStatusMemoryFull);
      return copy;
   }

   void write(tIndex index, tValue const& value, u8 access, tStatus& status)
   {
      u32 const place = _find(index, access, status);
      if (place == kCount) return;

      tRecord const& record = kRecords[place];
      if (record.preSet) record.preSet(_owner, value, status);
      if (status.failed()) return;

      tValue copy(value);
      if (isDamaged(copy)) return status.set(kStatusMemoryFull);

      _slots[place] = {std::move(copy), true};
      if (record.postSet) record.postSet(_owner, value, status);
   }

   /// These bypass access flags and hooks, and cannot fail. The index must exist. `preset` does not count as a write.
   tValue const& peek(tIndex index) const { return _slots[_placeOf(index)].value; }
   void adopt(tIndex index, tValue&& value) { _slots[_placeOf(index)] = {std::move(value), true}; }
   void preset(tIndex index, tValue value) { _slots[_placeOf(index)].value = std::move(value); }

   /// True when `candidate` has the same value for every attribute that was written here.
   bool isMatchedBy(tDevAttributeTable const& candidate) const
   {
      for (u32 place = 0; place < kCount; ++place)
         if (_slots[place].written && _slots[place].value != candidate._slots[place].value) return false;
      return true;
   }

private:
   static constexpr u32 kCount = std::size(kRecords);

   struct tSlot {
      tValue value;
      bool written = false;
   };

   template <std::size_t... kPlaces>
   tDevAttributeTable(tDevice& owner, tSeed tableDefault, std::index_sequence<kPlaces...>)
      : _owner{owner}, _default{tableDefault}, _slots{tSlot{tValue(kRecords[kPlaces].initial)}...}
   {}

   /// kCount for an index that is not defined. Indexes ascend with few gaps, so the search takes a step or two.
   static u32 _placeOf(tIndex index)
   {
      static_assert(std::ranges::is_sorted(kRecords, {}, &tRecord::index));

      u32 place = std::min<u32>(index, kCount - 1);
      while (place > 0 && kRecords[place].index > index) --place;
      return kRecords[place].index == index ? place : kCount;
   }

   /// kCount, with a warning, for an index that is not defined or not open to `access`.
   static u32 _find(tIndex index, u8 access, tStatus& status)
   {
      u32 const place = _placeOf(index);
      if (place == kCount) return status.set(kWarningUnknownAttribute, kCount);
      if (!(kRecords[place].access & access)) return status.set(kWarningAttributeAccess, kCount);
      return place;
   }

   tValue const* _refresh(tIndex index, tStatus& status)
   {
      u32 const place = _find(index, nAttributeAccess::kRead, status);
      if (place == kCount) return nullptr;

      tValue& value = _slots[place].value;
      if (kRecords[place].get) kRecords[place].get(_owner, value, status);
      return status.failed() ? nullptr : &value;
   }

   tDevice& _owner;
   tSeed const _default;
   std::array<tSlot, kCount> _slots;
};
