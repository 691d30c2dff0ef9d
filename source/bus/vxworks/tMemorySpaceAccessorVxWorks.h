#pragma once

#include "bus/accessor/tNarrowAccessor.h"

#include <vx/io.h>

/// Little-endian registers at mapped addresses.
class tMemorySpaceAccessorVxWorks final : public tNarrowAccessor<tMemorySpaceAccessorVxWorks, iBusAccessorMemorySpace> {
public:
   using tNarrowAccessor::tNarrowAccessor;

private:
   friend tNarrowAccessor;

   template <typename T>
   T _load(u32 address, i32&)
   {
      if constexpr (sizeof(T) == 1) return nVx::registerRead8(address);
      if constexpr (sizeof(T) == 2) return nVx::registerRead16(address);
      if constexpr (sizeof(T) == 4) return nVx::registerRead32(address);
   }

   void _store(u32 address, u8 value, i32&) { nVx::registerWrite8(address, value); }
   void _store(u32 address, u16 value, i32&) { nVx::registerWrite16(address, value); }
   void _store(u32 address, u32 value, i32&) { nVx::registerWrite32(address, value); }
};
