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

/// What is the same for one attribute on every device. `tValue(kKindDefault)` is what a failed read answers.
///
/// Hooks run under the device lock, and only with a status that is not negative.
template <typename tIndexType, typename tValueType, auto kKindDefault>
struct tDevAttributeDefinition {
   using tIndex = tIndexType;
   using tValue = tValueType;
   static constexpr auto kDefault = kKindDefault;

   tIndex index;
   decltype(kKindDefault) initial = kKindDefault;
   u8 access = nAttributeAccess::kAll;

   /// Brings the stored value up to date before each read.
   void (*get)(tDevice&, tValue&, i32*) = nullptr;

   /// Refuses a write by making the status negative.
   void (*preSet)(tDevice&, tValue const&, i32*) = nullptr;
   void (*postSet)(tDevice&, tValue const&, i32*) = nullptr;
};

/// One device's values for a constant array of definitions. The caller holds the device lock.
template <auto const& kDefinitions>
class tDevAttributeTable {
public:
   using tDefinition = std::remove_cvref_t<decltype(kDefinitions[0])>;
   using tIndex = typename tDefinition::tIndex;
   using tValue = typename tDefinition::tValue;

   tDevAttributeTable() : tDevAttributeTable{std::make_index_sequence<kCount>{}} {}

   /// True when construction ran out of memory.
   bool failed() const
   {
      for (tRecord const& record : _records)
         if (isDamaged(record.value)) return true;
      return false;
   }

   /// A copy of the value; the default of the kind when it cannot be read.
   tValue read(tDevice& device, tIndex index, tStatus& status)
   {
      tValue const* const stored = _refresh(device, index, status);
      tValue copy = stored ? tValue(*stored) : tValue(tDefinition::kDefault);
      if (isDamaged(copy)) status.set(kStatusMemoryFull);
      return copy;
   }

   void write(tDevice& device, tIndex index, tValue const& value, u8 access, tStatus& status)
   {
      u32 const place = _find(index, access, status);
      if (place == kCount) return;

      tDefinition const& definition = kDefinitions[place];
      if (definition.preSet) definition.preSet(device, value, status);
      if (status.failed()) return;

      tValue copy(value);
      if (isDamaged(copy)) return status.set(kStatusMemoryFull);

      _records[place] = {std::move(copy), true};
      if (definition.postSet) definition.postSet(device, value, status);
   }

   /// These bypass access flags and hooks, and cannot fail. The index must exist. `preset` does not count as a write.
   tValue const& peek(tIndex index) const { return _records[_placeOf(index)].value; }
   void adopt(tIndex index, tValue&& value) { _records[_placeOf(index)] = {std::move(value), true}; }
   void preset(tIndex index, tValue value) { _records[_placeOf(index)].value = std::move(value); }

   /// True when `candidate` has the same value for every attribute that was written here.
   bool isMatchedBy(tDevAttributeTable const& candidate) const
   {
      for (u32 place = 0; place < kCount; ++place)
         if (_records[place].written && _records[place].value != candidate._records[place].value) return false;
      return true;
   }

private:
   static constexpr u32 kCount = std::size(kDefinitions);

   struct tRecord {
      tValue value;
      bool written = false;
   };

   template <std::size_t... kPlaces>
   explicit tDevAttributeTable(std::index_sequence<kPlaces...>)
      : _records{tRecord{tValue(kDefinitions[kPlaces].initial)}...}
   {}

   /// kCount for an index that is not defined. Indexes ascend with few gaps, so the search takes a step or two.
   static u32 _placeOf(tIndex index)
   {
      static_assert(std::ranges::is_sorted(kDefinitions, {}, &tDefinition::index));

      u32 place = std::min<u32>(index, kCount - 1);
      while (place > 0 && kDefinitions[place].index > index) --place;
      return kDefinitions[place].index == index ? place : kCount;
   }

   /// kCount, with a warning, for an index that is not defined or not open to `access`.
   static u32 _find(tIndex index, u8 access, tStatus& status)
   {
      u32 const place = _placeOf(index);
      if (place == kCount) return status.set(kWarningUnknownAttribute, kCount);
      if (!(kDefinitions[place].access & access)) return status.set(kWarningAttributeAccess, kCount);
      return place;
   }

   tValue const* _refresh(tDevice& device, tIndex index, tStatus& status)
   {
      u32 const place = _find(index, nAttributeAccess::kRead, status);
      if (place == kCount) return nullptr;

      tValue& value = _records[place].value;
      if (kDefinitions[place].get) kDefinitions[place].get(device, value, status);
      return status.failed() ? nullptr : &value;
   }

   std::array<tRecord, kCount> _records;
};
