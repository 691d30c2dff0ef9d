#pragma once

#include <qvzor/accessor.h>
#include <qvzor/status.h>

/// The eight address forms of an accessor for a space of 32-bit addresses and accesses of up to 32 bits, from two
/// templates of `tSelf`: `T _load<T>(address, status)` and `_store(address, T value, status)`.
template <typename tSelf, typename tInterface>
class tNarrowAccessor : public tInterface {
public:
   using tInterface::tInterface;

   using tInterface::read16, tInterface::read32, tInterface::read8;
   using tInterface::write16, tInterface::write32, tInterface::write8;

   void write8(u64 const& address, u32 value, u32, i32& status) final { _write(address, u8(value), status); }
   void write16(u64 const& address, u32 value, u32, i32& status) final { _write(address, u16(value), status); }
   void write32(u64 const& address, u32 value, u32, i32& status) final { _write(address, value, status); }
   void write64(u64 const&, u64, u32, i32& status) final { status = mergeStatus(status, kStatusNotSupported); }

   u8 read8(u64 const& address, u32, i32& status) final { return _read<u8>(address, status); }
   u16 read16(u64 const& address, u32, i32& status) final { return _read<u16>(address, status); }
   u32 read32(u64 const& address, u32, i32& status) final { return _read<u32>(address, status); }
   u64 read64(u64 const&, u32, i32& status) final { return tStatus{&status}.set(kStatusNotSupported, u64{}); }

private:
   template <typename T>
   T _read(u64 const& address, i32& status)
   {
      if (!_isInSpace(address, status)) [[unlikely]]
         return 0;
      return static_cast<tSelf*>(this)->template _load<T>(address.low, status);
   }

   template <typename T>
   void _write(u64 const& address, T value, i32& status)
   {
      if (_isInSpace(address, status)) [[likely]]
         static_cast<tSelf*>(this)->_store(address.low, value, status);
   }

   /// An address beyond 32 bits is not one of the space: its low word would lead elsewhere.
   static bool _isInSpace(u64 const& address, i32& status)
   {
      if (address.high != 0) status = kStatusBadOffset;
      return address.high == 0;
   }
};
