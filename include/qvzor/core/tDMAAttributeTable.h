// The store behind one kind of DMA attribute.
#pragma once

#include <qvzor/dma.h>
#include <qvzor/vector.h>

#include <array>
#include <atomic>

namespace nDMAAccess {
inline constexpr u32 kInternalGet = 0x01, kPublicGet = 0x02, kInternalSet = 0x04, kPublicSet = 0x08;
inline constexpr u32 kReadOnly = kInternalGet | kPublicGet;
inline constexpr u32 kNoPublicSet = kReadOnly | kInternalSet;
inline constexpr u32 kAll = kNoPublicSet | kPublicSet;
} // namespace nDMAAccess

/// Runs before or after a read, whatever the status; its result becomes the stored value.
template <typename tValue>
using tDMAGetHook = tValue (*)(iDMAChannel& owner, tValue const& stored, i32* status);

/// Runs before or after a write, whatever the status. Before it, an error keeps the value from being stored.
template <typename tValue>
using tDMASetHook = void (*)(iDMAChannel& owner, tValue const& value, i32* status);

template <typename tValue>
struct tDMAAttributeEntry {
   u32 id = 0;
   tValue value{};
   u8 access = 0;
   bool changed = false; ///< by a public write
   tDMAGetHook<tValue> get = nullptr;
   tDMAGetHook<tValue> postGet = nullptr;
   tDMASetHook<tValue> preSet = nullptr;
   tDMASetHook<tValue> postSet = nullptr;
};

using tDMAAttrEntry = tDMAAttributeEntry<tDMAAttrVal>;
using tDMAU32AttrEntry = tDMAAttributeEntry<u32>;
using tDMAU64AttrEntry = tDMAAttributeEntry<u64>;
using tDMABlockRefAttrEntry = tDMAAttributeEntry<tDMABlockReference>;
using tDMAPointerAttrEntry = tDMAAttributeEntry<void*>;

/// A member of `tDMAChannel`, which alone uses it. `access` is the one `nDMAAccess` bit that the caller needs.
template <typename tValue>
class tDMAAttributeTable {
public:
   using tEntry = tDMAAttributeEntry<tValue>;

   explicit tDMAAttributeTable(iDMAChannel& owner) : _owner{owner} {}

   /// Replaces an entry with the same id.
   void add(tEntry const& entry, i32* status);

   /// An entry without get hooks is read here, as it is read most often and by interrupt handlers.
   tValue read(u32 id, u32 access, i32* status)
   {
      u32 const hint = _hintFor(id);
      if (hint < _entries.size()) {
         tEntry const& entry = _entries[hint];
         bool const isPlain = entry.id == id && (entry.access & access) && !entry.get && !entry.postGet;
         if (isPlain && !(status && *status < 0)) return entry.value;
      }
      return _readWithHooks(id, access, status);
   }

   void write(u32 id, tValue const& value, u32 access, i32* status);

   bool hasChanges() const;
   void clearChanges();

private:
   /// The number of entries when there is no such id.
   u32 _indexOf(u32 id);
   /// The rest of `read`: unknown ids, refused access, a failed status and the hooks.
   tValue _readWithHooks(u32 id, u32 access, i32* status);

   /// Ids come in short runs that start at multiples of 0x10000. This lays those runs side by side.
   u8& _hintFor(u32 id)
   {
      constexpr u32 kRunShift = 16, kRunSpacing = 16;
      return _hints[(id + (id >> kRunShift) * kRunSpacing) % _hints.size()];
   }

   void _markChanged(tEntry& entry, bool changed);

   iDMAChannel& _owner;
   tSSVector<tEntry> _entries;
   std::array<u8, 64> _hints{}; ///< where an id probably stands, so that interrupt handlers need not search
   /// Of the entries marked changed, so that a start need not look through them all. A driver's task and the thread
   /// of the observers both change it, and the marks.
   std::atomic<u32> _changedCount = 0;
};
