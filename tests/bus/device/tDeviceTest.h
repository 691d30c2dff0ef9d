#pragma once

#include "support/statusOf.h"
#include "support/tModuleTest.h"

#include <qvzor/core/tDevice.h>
#include <qvzor/deviceTree.h>

#include <gmock/gmock.h>

#include <cstring>
#include <optional>

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

inline void PrintTo(tDevSignal const& signal, std::ostream* out) { *out << signal.kind << ':' << signal.number; }

inline void PrintTo(tDevAddress const& range, std::ostream* out)
{
   *out << std::hex << range.space << ':' << range.offset.value() << '+' << range.byteCount.value() << std::dec;
}

inline tDevAddress range(std::uint64_t offset, std::uint64_t byteCount, u32 space = 0)
{
   return {space, 0, offset, byteCount};
}

template <typename T>
tSSVector<T> vectorOf(std::initializer_list<T> entries)
{
   tSSVector<T> vector;
   for (T const& entry : entries) vector.push_back(entry);
   return vector;
}

/// One attribute and a value for it.
struct tWrite {
   tWrite(tDevAttribute32Bit index, u32 value) : apply{[=](iDevice& d, i32* s) { d.set(index, value, s); }} {}
   tWrite(tDevAttributeEnumerated index, u32 code)
      : apply{[=](iDevice& d, i32* s) { d.set(index, tDevEnumeratedAttributes{code}, s); }}
   {}
   tWrite(tDevAttributeString index, char const* text) : apply{[=](iDevice& d, i32* s) { d.setString(index, text, s); }}
   {}
   tWrite(tDevAttributeAddress index, tDevAddress entry)
      : apply{[=](iDevice& d, i32* s) { d.set(index, vectorOf({entry}), s); }}
   {}
   tWrite(tDevAttributeSignal index, tDevSignal entry)
      : apply{[=](iDevice& d, i32* s) { d.set(index, vectorOf({entry}), s); }}
   {}
   tWrite(tDevAttributeVectorChar index, std::string bytes)
      : apply{[=](iDevice& d, i32* s) {
           tSSVector<char> vector;
           vector.insert(vector.end(), bytes.data(), u32(bytes.size()));
           d.setVectorChar(index, vector, s);
        }}
   {}

   std::function<void(iDevice&, i32*)> apply;
};

using tWrites = std::vector<tWrite>;

/// The tree deletes the devices that a test makes when the module is detached.
class tDeviceTest : public tModuleTest {
protected:
   static iDeviceTree& tree() { return *iDeviceTree::getDeviceTree(); }

   static i32 write(iDevice& device, tWrite const& change) { return STATUS_OF(change.apply(device, status)); }

   static tDevice& newDevice(tWrites const& changes = {})
   {
      tDevice& device = *tDevice::from(tree().newDeviceObject());
      for (tWrite const& change : changes) EXPECT_EQ(write(device, change), kStatusSuccess);
      return device;
   }

   static tDevice& insert(tDevice& device)
   {
      EXPECT_EQ(STATUS_OF(tree().insertDeviceObject(&device, nullptr, status)), kStatusSuccess);
      return device;
   }

   /// A board 1234:5678 that needs no hardware, at `socket` of PCI bus 0.
   static tDevice& newBoard(u32 socket = 3)
   {
      return newDevice({{kDevBusType, kBusTypePCI},
                        {kDevBusVariant, kBusVariantSimulated},
                        {kDevOwnBusMarker, kBusMarkerOS},
                        {kDevActualProductNumber, 0x1234},
                        {kDevSubsystemProductNumber, 0x5678},
                        {kDevSocketNumber, socket}});
   }

   static std::string stringOf(iDevice& device, tDevAttributeString index, i32* status = nullptr)
   {
      tSSString text;
      device.getString(index, text, status);
      return text.c_str();
   }

   static i32 setRecord(iDevice& device, u32 key, u32 kind, std::string_view bytes)
   {
      std::vector<u32> block(2 + bytes.size());
      auto* const record = new (block.data()) tDevUserData{kind, u32(bytes.size())};
      std::ranges::copy(bytes, record->bytes());
      return STATUS_OF(iDevice_setUserData(&device, key, record, status));
   }

   static i32 removeRecord(iDevice& device, u32 key) { return STATUS_OF(device.set(key, nullptr, status)); }

   static std::optional<std::string> recordOf(iDevice& device, u32 key, i32* status = nullptr)
   {
      tOwned<tDevUserData> const record{iDevice_getUserData(&device, key, status)};
      if (!record) return {};
      return std::string(record->bytes(), record->bytes() + record->size);
   }
};
