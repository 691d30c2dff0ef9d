#include "bus/flavor/busInterfaceCapabilities.h"

#include "util/tField.h"

#include <qvzor/accessor.h>
#include <qvzor/status.h>

namespace {

using iAccessor = tBusInterfaceCapabilities::iAccessor;
using tRegisters = tBusInterfaceCapabilities::tAccessorMemoryMappedSimple;
using tConfigPort = tBusInterfaceCapabilities::tAccessorWobrelConfigPort;

/// No list is this long unless it loops.
constexpr u32 kMostRecords = 4096;

namespace nHeader {
constexpr tField kLinkKind{.shift = 0, .bits = 2};
constexpr tField kLink{.shift = 2, .bits = 14};
constexpr tField kIdentifier{.shift = 16, .bits = 16};
} // namespace nHeader

enum tLinkKind : u32 { kLinkNear = 0, kLinkFar = 1, kLinkRelative = 2 };

/// A far link takes these bits from the word before the header.
constexpr u32 kFarLinkBits = 0xFFFF0000;

enum tRecordIdentifier : u32 {
   kRecordEnd = 0,
   kRecordType1 = 1,
   kRecordConfiguration = 2,
   kRecordRomSize = 3,
   kRecordSerialNumber = 4,
   kRecordGeographicAddress = 0x4741,
};

constexpr u32 kFirstWord = 4;
constexpr u32 kSecondWord = 8;
constexpr u32 kConfigurationRecordSize = 52;

namespace nGeographic {
constexpr tField kSpace{.shift = 0, .bits = 4};
constexpr tField kWidth{.shift = 8, .bits = 3};
constexpr tField kBitPosition{.shift = 16, .bits = 5};
constexpr u32 kAddressBits = 5;
} // namespace nGeographic

constexpr u32 kSmallestRomExponent = 7;
constexpr u32 kLargestRomExponent = 32;

/// The address of the record after the one at `address`, or 0.
u32 followLink(iAccessor& source, u32 address, u32 header, tStatus& status)
{
   u32 const link = header & nHeader::kLink.mask();
   switch (nHeader::kLinkKind.of(header)) {
   case kLinkNear: return link;
   case kLinkFar: return (source.read32(address - sizeof(u32)) & kFarLinkBits) | link;
   case kLinkRelative: return address + link;
   default: return status.set(kStatusHardwareFault, 0);
   }
}

} // namespace

bool tBusInterfaceCapabilities::decodeRomSize(u32 exponent, u32& size)
{
   if (exponent < kSmallestRomExponent || exponent > kLargestRomExponent) return false;

   size = u32(std::uint64_t{1} << exponent);
   return true;
}

tBusInterfaceCapabilities::tGeographicRegister tBusInterfaceCapabilities::readList(iAccessor& source, u32 address,
                                                                                   i32& sourceStatus)
{
   tStatus status{&sourceStatus};
   tGeographicRegister slot;
   for (u32 visited = 0; address != 0 && status.code() == kStatusSuccess; ++visited) {
      if (visited == kMostRecords) return status.set(kStatusHardwareFault, slot);

      u32 const header = source.read32(address);
      switch (nHeader::kIdentifier.of(header)) {
      case kRecordEnd: return slot;
      case kRecordType1: type1Address = address; break;
      case kRecordConfiguration: configurationTail = address + kConfigurationRecordSize; break;
      case kRecordRomSize:
         if (!decodeRomSize(source.read32(address + kFirstWord), romSize)) status.set(kStatusFirmwareFault);
         break;
      case kRecordSerialNumber:
         serialNumber.low = source.read32(address + kFirstWord);
         serialNumber.high = source.read32(address + kSecondWord);
         break;
      case kRecordGeographicAddress: {
         u32 const offset = source.read32(address + kFirstWord);
         u32 const format = source.read32(address + kSecondWord);
         slot = {.offset = offset,
                 .space = tGeographicRegister::tSpace(nGeographic::kSpace.of(format)),
                 .width = nGeographic::kWidth.of(format),
                 .bitPosition = nGeographic::kBitPosition.of(format)};
         break;
      }
      }
      address = followLink(source, address, header, status);
   }
   return slot;
}

void tBusInterfaceCapabilities::readGeographicAddress(tGeographicRegister const& where, iAccessor& source, u32 offset,
                                                      i32& status)
{
   u32 value = 0;
   switch (where.width) {
   case sizeof(u8): value = source.read8(offset); break;
   case sizeof(u16): value = source.read16(offset); break;
   case sizeof(u32): value = source.read32(offset); break;
   default: status = mergeStatus(status, kStatusNotPossible);
   }
   geographicAddress = u8(tField{.shift = where.bitPosition, .bits = nGeographic::kAddressBits}.of(value));
}

bool tRegisters::_allows(u32 offset, u32 width)
{
   bool const inside = offset < _size && width <= _size - offset;
   if (!inside) _status = mergeStatus(_status, kStatusHardwareFault);
   return inside;
}

u8 tRegisters::read8(u32 offset)
{
   return _allows(offset, sizeof(u8)) ? _memory.read8(_base + offset, _mode, _status) : 0;
}
u16 tRegisters::read16(u32 offset)
{
   return _allows(offset, sizeof(u16)) ? _memory.read16(_base + offset, _mode, _status) : 0;
}
u32 tRegisters::read32(u32 offset)
{
   return _allows(offset, sizeof(u32)) ? _memory.read32(_base + offset, _mode, _status) : 0;
}

void tRegisters::write8(u32 offset, u8 value)
{
   if (_allows(offset, sizeof value)) _memory.write8(_base + offset, value, _mode, _status);
}

void tRegisters::write16(u32 offset, u16 value)
{
   if (_allows(offset, sizeof value)) _memory.write16(_base + offset, value, _mode, _status);
}

void tRegisters::write32(u32 offset, u32 value)
{
   if (_allows(offset, sizeof value)) _memory.write32(_base + offset, value, _mode, _status);
}

tConfigPort::tAccessorWobrelConfigPort(iAccessor& chip, u32 portOffset, u32 portSize, u32 pageRegister)
   : _chip{chip}, _portOffset{portOffset}, _pageMask{~(portSize - 1)}, _pageRegister{pageRegister}
{
   _chip.write32(_pageRegister, _page);
}

u32 tConfigPort::_select(u32 offset)
{
   if ((offset & _pageMask) != _page) {
      _page = offset & _pageMask;
      _chip.write32(_pageRegister, _page);
   }
   return _portOffset + (offset & ~_pageMask);
}
