// The list of records in which the maker's boards describe themselves, and the two ways of reaching it.
#pragma once

#include <qvzor/int64.h>

class iBusAccessor;

struct tBusInterfaceCapabilities {
   /// Registers at 32-bit offsets.
   class iAccessor {
   public:
      virtual u8 read8(u32 offset) = 0;
      virtual u16 read16(u32 offset) = 0;
      virtual u32 read32(u32 offset) = 0;
      virtual void write8(u32 offset, u8 value) = 0;
      virtual void write16(u32 offset, u16 value) = 0;
      virtual void write32(u32 offset, u32 value) = 0;
      virtual ~iAccessor() = default;
   };

   class tAccessorMemoryMappedSimple;
   class tAccessorWobrelConfigPort;

   /// Where a list says that the board's slot number can be read.
   struct tGeographicRegister {
      enum tSpace : u32 { kNone = 0, kChip = 1, kDevice = 2, kPaged = 3 };

      u32 offset = 0;
      tSpace space = kNone;
      u32 width = 0;
      u32 bitPosition = 0;
   };

   static constexpr u32 kDefaultRomSize = 0x1000;

   /// Takes in the records from `address` on. `status` is the one that `source` reports into; the walk ends when it
   /// is not 0. A list that loops or has an invalid link is kStatusHardwareFault.
   tGeographicRegister readList(iAccessor& source, u32 address, i32& status);

   /// Reads the slot number from the register at `offset` of `source`.
   void readGeographicAddress(tGeographicRegister const& where, iAccessor& source, u32 offset, i32& status);

   /// 2 to the power of `exponent`, cut to 32 bits; false when that is no size for a ROM.
   static bool decodeRomSize(u32 exponent, u32& size);

   bool firmwareWasRead = false;
   u32 listPointer = 0;
   u32 type1Address = 0;
   u32 configurationTail = kDefaultRomSize;
   u32 romSize = kDefaultRomSize;
   u64 serialNumber;
   u8 geographicAddress = 0;
};

/// A run of `size` bytes of memory space. An access outside it is not made and gives kStatusHardwareFault, since
/// offsets come from the board.
class tBusInterfaceCapabilities::tAccessorMemoryMappedSimple final : public iAccessor {
public:
   tAccessorMemoryMappedSimple(iBusAccessor& memory, u32 base, u32 size, u32 mode, i32& status)
      : _memory{memory}, _base{base}, _size{size}, _mode{mode}, _status{status}
   {}

   u8 read8(u32 offset) override;
   u16 read16(u32 offset) override;
   u32 read32(u32 offset) override;
   void write8(u32 offset, u8 value) override;
   void write16(u32 offset, u16 value) override;
   void write32(u32 offset, u32 value) override;

private:
   bool _allows(u32 offset, u32 width);

   iBusAccessor& _memory;
   u32 _base;
   u32 _size;
   u32 _mode;
   i32& _status;
};

/// The configuration store of the bus-interface chip, seen a page at a time through a port. It cannot be written.
class tBusInterfaceCapabilities::tAccessorWobrelConfigPort final : public iAccessor {
public:
   /// Selects page 0. `portSize` is a power of two.
   tAccessorWobrelConfigPort(iAccessor& chip, u32 portOffset, u32 portSize, u32 pageRegister);

   u8 read8(u32 offset) override { return _chip.read8(_select(offset)); }
   u16 read16(u32 offset) override { return _chip.read16(_select(offset)); }
   u32 read32(u32 offset) override { return _chip.read32(_select(offset)); }
   void write8(u32, u8) override {}
   void write16(u32, u16) override {}
   void write32(u32, u32) override {}

private:
   /// Turns to the page of `offset` and returns where in the chip's window the offset then is.
   u32 _select(u32 offset);

   iAccessor& _chip;
   u32 _portOffset;
   u32 _pageMask;
   u32 _pageRegister;
   u32 _page = 0;
};
