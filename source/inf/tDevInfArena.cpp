#include "inf/tDevInfArena.h"

#include <qvzor/status.h>

#include <algorithm>
#include <utility>

tDevInfArena::~tDevInfArena()
{
   while (_current) delete std::exchange(_current, _current->previous);
}

void* tDevInfArena::allocate(std::size_t size, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return nullptr;
   if (size > kBlockSize) return status.set(kStatusMemoryFull, nullptr);

   if (!_current || size > kBlockSize - _used) {
      auto* const block = new (kMemDefault) tDevInfArenaBlock;
      if (!block) return status.set(kStatusMemoryFull, nullptr);

      block->previous = std::exchange(_current, block);
      _used = 0;
   }

   void* const place = _current->data + _used;
   _used += (u32(size) + kAlignment - 1) & ~(kAlignment - 1);
   return place;
}

char const* tDevInfArena::copy(std::string_view text, i32* status)
{
   auto* const place = static_cast<char*>(allocate(text.size() + 1, status));
   if (place) *std::ranges::copy(text, place).out = '\0';
   return place;
}
