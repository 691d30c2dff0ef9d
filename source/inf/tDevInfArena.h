#pragma once

#include <qvzor/new.h>

#include <string_view>

/// Storage for the many small texts and records of one INF document, all freed together. It runs no destructors.
class tDevInfArena {
public:
   static constexpr u32 kBlockSize = 8192;

   tDevInfArena() = default;
   ~tDevInfArena();
   tDevInfArena(tDevInfArena const&) = delete;
   tDevInfArena& operator=(tDevInfArena const&) = delete;

   /// Null with kStatusMemoryFull when memory runs out, and for more than a block.
   void* allocate(std::size_t size, i32* status);

   /// A NUL-terminated copy.
   char const* copy(std::string_view text, i32* status);

   template <typename T, typename... tArguments>
   T* create(i32* status, tArguments&&... arguments)
   {
      static_assert(alignof(T) <= kAlignment);
      void* const place = allocate(sizeof(T), status);
      return place ? new (place) T{std::forward<tArguments>(arguments)...} : nullptr;
   }

private:
   static constexpr u32 kAlignment = alignof(void*);

   struct tDevInfArenaBlock {
      tDevInfArenaBlock* previous;
      char data[kBlockSize];
   };

   tDevInfArenaBlock* _current = nullptr;
   u32 _used = 0;
};
