#include "bus/flavor/tBusWindowDescriptor.h"

#include <qvzor/core/busHeap.h>
#include <qvzor/core/tBusFlavor.h>
#include <qvzor/memory.h>
#include <qvzor/new.h>

#include <algorithm>

static_assert(std::is_trivially_destructible_v<tBusWindowDescriptor>, "a device frees its copy as raw storage");

tBusWindowDescriptor* tBusFlavor::_newWindowDescriptor(u32 total, u32 configCount, u32 ioCount, u32 memoryCount)
{
   if (total == 0 || std::uint64_t{configCount} + ioCount + memoryCount > total) return nullptr;

   constexpr std::uint64_t kBytesPerWindow = 3 * sizeof(u32);
   void* const block = _busAllocate(requestSize(sizeof(tBusWindowDescriptor) + total * kBytesPerWindow));
   if (!block) return nullptr;

   auto* next = reinterpret_cast<u32*>(static_cast<tBusWindowDescriptor*>(block) + 1);
   auto const take = [&](u32 count, u32 value) {
      std::span<u32> const array{next, count};
      next = std::fill_n(next, count, value);
      return array;
   };
   return ::new (block) tBusWindowDescriptor{.words = take(total, kWindowNone),
                                             .occurrences = take(total, total),
                                             .config = take(configCount, total),
                                             .io = take(ioCount, total),
                                             .memory = take(memoryCount, total)};
}

tBusWindowDescriptor* tBusFlavor::_copyWindowDescriptor(tBusWindowDescriptor const& source, i32* callerStatus)
{
   tStatus status{callerStatus};
   tBusWindowDescriptor* const twin =
      _newWindowDescriptor(source.total(), u32(source.config.size()), u32(source.io.size()), u32(source.memory.size()));
   if (!twin) return status.set(kStatusMemoryFull, nullptr);

   // The five arrays lie one after the other behind the header.
   auto const* const first = reinterpret_cast<u8 const*>(source.words.data());
   auto const* const end = reinterpret_cast<u8 const*>(source.memory.data() + source.memory.size());
   tStatus copied;
   tMemBlockReferenceBase::copy(twin->words.data(), first, u32(end - first), 0, 0, copied);
   if (copied.failed()) {
      delete twin;
      return status.set(copied.code(), nullptr);
   }
   return twin;
}

void tBusWindowDescriptor::operator delete(void* descriptor) { _busFree(descriptor); }

std::span<u32> tBusWindowDescriptor::windowsOf(tWindowKind kind) const
{
   return kind == kWindowConfig ? config : kind == kWindowIO ? io : memory;
}

void tBusWindowDescriptor::assign(u32 window, tWindowKind kind, u32 occurrence, u32 flags)
{
   words[window] = kind | nWindowFlag::kPopulated | flags;
   occurrences[window] = occurrence;
   windowsOf(kind)[occurrence] = window;
}

void tBusWindowDescriptor::addFlagToAll(u32 flag)
{
   for (u32& word : words) word |= flag;
}
