#pragma once

#include "bus/accessor/tNarrowAccessor.h"

/// The configuration space of one PCI function. With a null owner it stands alone, for scans and probes.
///
/// An offset that is outside the space or misaligned stores kStatusBadOffset over whatever the status holds; a
/// failure of the operating system is kStatusOSError. A failed read returns 0.
class tConfigSpaceAccessorPCIVxWorks final
   : public tNarrowAccessor<tConfigSpaceAccessorPCIVxWorks, iBusAccessorConfigSpace> {
public:
   tConfigSpaceAccessorPCIVxWorks(iBus* owner, u32 bus, u32 device, u32 function);

   /// Moves the accessor to another function.
   void _setAddress(u32 bus, u32 device, u32 function);

   u8 _read8(u32 offset, i32& status) { return _load<u8>(offset, status); }
   u16 _read16(u32 offset, i32& status) { return _load<u16>(offset, status); }

private:
   friend tNarrowAccessor;

   template <typename T>
   T _load(u32 offset, i32& status);
   template <typename T>
   void _store(u32 offset, T value, i32& status);

   u32 _bus;
   u32 _device;
   u32 _function;
};
