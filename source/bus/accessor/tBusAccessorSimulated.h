#pragma once

#include "bus/accessor/tNarrowAccessor.h"

#include <qvzor/byteOrder.h>

/// The windows of a simulated device are ordinary memory, in the target processor's byte order.
class tBusAccessorSimulated final : public tNarrowAccessor<tBusAccessorSimulated, iBusAccessor> {
public:
   using tNarrowAccessor::tNarrowAccessor;

private:
   friend tNarrowAccessor;

   template <typename T>
   T _load(u32 address, i32&)
   {
      return loadBigEndian<T>(reinterpret_cast<void const*>(uptr{address}));
   }

   template <typename T>
   void _store(u32 address, T value, i32&)
   {
      storeBigEndian<T>(reinterpret_cast<void*>(uptr{address}), value);
   }
};
