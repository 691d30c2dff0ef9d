// Devices' user data and the store behind it, in terms of strings.
#pragma once

#include "storage/tDevStorageAccessor.h"
#include "support/statusOf.h"

#include <qvzor/core/tDevice.h>

#include <string>
#include <vector>

/// A persistent record.
class tUserRecord {
public:
   explicit tUserRecord(std::string const& text) : _words(2 + (text.size() + 3) / 4)
   {
      _words[0] = kUserDataPersistent;
      _words[1] = u32(text.size());
      text.copy(reinterpret_cast<char*>(_words.data() + 2), text.size());
   }

   tDevUserData const* get() const { return reinterpret_cast<tDevUserData const*>(_words.data()); }

private:
   std::vector<u32> _words;
};

/// Frees the record. Null gives "none".
inline std::string textOf(tDevUserData* data)
{
   tOwned<tDevUserData> const owned{data};
   return data ? std::string(data->bytes(), data->bytes() + data->size) : "none";
}

/// An accessor of its own, which reads the file afresh, for the entries of one device.
class tStore {
public:
   using tEntries = std::vector<std::pair<u32, std::string>>;

   explicit tStore(iDevice* owner) : device{tDevice::from(owner)} {}
   tStore(tStore const&) = delete;
   ~tStore() { _destroyDevStorageAccessor(accessor); }

   i32 set(u32 key, std::string const& text, u32 flags = tDevStorageAccessor::kStoreOne)
   {
      return STATUS_OF(accessor->set(device, key, tUserRecord{text}.get(), status, flags));
   }

   i32 remove(u32 key) { return STATUS_OF(accessor->remove(device, key, status)); }

   /// An entry that cannot be read has its status in front.
   tEntries entries()
   {
      tEntries found;
      for (u32 key = 0;;) {
         i32 status = 0;
         auto* const data = accessor->get(device, u32(found.size()), key, &status, tDevStorageAccessor::kReadLast);
         if (!data) return found;
         found.emplace_back(key, (status != 0 ? std::to_string(status) : "") + textOf(data));
      }
   }

   tDevStorageAccessor* const accessor = _createDevStorageAccessor(nullptr);
   tDevice* device;
};
