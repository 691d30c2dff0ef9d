#include "inf/tDevInfAddRegKey.h"

#include <qvzor/byteOrder.h>
#include <qvzor/text.h>

#include <span>

namespace {

enum tItem : u32 { kRoot, kSubkey, kName, kType, kFirstData };
enum tLineType : u32 { kTypeString = 0, kTypeBinary = 1, kTypeNumber = 0x10001 };

constexpr std::string_view kDeviceRoot = "hkr";

using tItems = std::span<char const* const>;

u8 byteOf(char const* item) { return u8(zorASCIIToU32Base16(item)); }

/// One item is the number itself; more are its bytes, in the order in which they are stored.
u32 numberOf(tItems data)
{
   if (data.size() == 1) return zorASCIIToU32Base16(data.front());

   u8 bytes[sizeof(u32)] = {};
   std::ranges::transform(data.first(std::min(data.size(), sizeof bytes)), bytes, byteOf);
   return loadBigEndian<u32>(bytes);
}

void setBytes(iRegistryKey& key, char const* name, tItems data, tStatus& status)
{
   tOwned<u8> const bytes{new u8[data.size()]};
   if (!bytes) return status.set(kStatusMemoryFull);

   std::ranges::transform(data, bytes.get(), byteOf);
   key.setValue(name, bytes.get(), u32(data.size()), status);
}

} // namespace

tDevInfAddRegKey::tDevInfAddRegKey(tDevInfSection const& section, i32* callerStatus) : tRegistryKey{callerStatus}
{
   tStatus status{callerStatus};
   for (tDevInfEntry const* entry : section.entries)
      if (status.succeeded()) _addLine(entry->left, status);
}

void tDevInfAddRegKey::_addLine(tSSVector<char const*> const& items, tStatus& status)
{
   if (items.size() <= kFirstData) return status.set(kStatusSyntax);

   bool const inDeviceRoot = zorStrniCmp(items[kRoot], kDeviceRoot.data(), kDeviceRoot.size()) == 0;
   if (!inDeviceRoot || *items[kSubkey] != '\0') return status.set(kWarningSyntax);

   char const* const name = items[kName];
   if (*name == '\0') return status.set(kStatusSyntax);

   tItems const data{items.begin() + kFirstData, items.end()};
   switch (zorASCIIToU32Base16(items[kType])) {
   case kTypeString: return setValue(name, data.front(), status);
   case kTypeBinary: return setBytes(*this, name, data, status);
   case kTypeNumber: return setValue(name, numberOf(data), status);
   default: return status.set(kWarningSyntax);
   }
}
