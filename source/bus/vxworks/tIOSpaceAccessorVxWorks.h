#pragma once

#include "bus/accessor/tNarrowAccessor.h"

#include <vx/io.h>

class tIOSpaceAccessorVxWorks final : public tNarrowAccessor<tIOSpaceAccessorVxWorks, iBusAccessorIOSpace> {
public:
   using tNarrowAccessor::tNarrowAccessor;

private:
   friend tNarrowAccessor;

   template <typename T>
   T _load(u32 port, i32&)
   {
      if constexpr (sizeof(T) == 1) return nVx::sysInByte(port);
      if constexpr (sizeof(T) == 2) return nVx::sysInWord(port);
      if constexpr (sizeof(T) == 4) return nVx::sysInLong(port);
   }

   void _store(u32 port, u8 value, i32&) { nVx::sysOutByte(port, value); }
   void _store(u32 port, u16 value, i32&) { nVx::sysOutWord(port, value); }
   void _store(u32 port, u32 value, i32&) { nVx::sysOutLong(port, value); }
};
