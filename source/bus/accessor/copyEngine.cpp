// The copies and block moves of iBusAccessor, built on its single accesses.
#include <qvzor/accessor.h>
#include <qvzor/bus.h>
#include <qvzor/status.h>

#include <bit>
#include <cstring>

namespace {

using tAddress = std::uint64_t;

template <typename T>
T readAs(iBusAccessor& accessor, tAddress address, u32 mode, i32& status)
{
   if constexpr (sizeof(T) == 1) return accessor.read8(address, mode, status);
   if constexpr (sizeof(T) == 2) return accessor.read16(address, mode, status);
   if constexpr (sizeof(T) == 4) return accessor.read32(address, mode, status);
   if constexpr (sizeof(T) == 8) return accessor.read64(address, mode, status);
}

template <typename T>
void writeAs(iBusAccessor& accessor, tAddress address, T value, i32& status)
{
   if constexpr (sizeof(T) == 1) accessor.write8(address, value, kBusTransferPlain, status);
   if constexpr (sizeof(T) == 2) accessor.write16(address, value, kBusTransferPlain, status);
   if constexpr (sizeof(T) == 4) accessor.write32(address, value, kBusTransferPlain, status);
   if constexpr (sizeof(T) == 8) accessor.write64(address, value, kBusTransferPlain, status);
}

/// Calls `action` with a value of the one of `tUnits` that is `width` bytes wide. False when none is.
template <typename... tUnits, typename tAction>
bool withUnit(u32 width, tAction action)
{
   // The fold stops at the first type of the right size: width 2 passes over `u8`, calls
   // `action(u16{})` and does not try `u32`. The `true` after the comma makes that count as a
   // match, whatever the action did. Width 0 matches nothing.
   return ((width == sizeof(tUnits) && (action(tUnits{}), true)) || ...);
}

/// Calls `action(position, mirror)` for each byte of the layout; `mirror` is where reversing its element puts it.
template <typename tAction>
void forEachByte(u32 const* chunks, u32 repeatCount, tAction action)
{
   tAddress start = 0;
   // With chunks {2, 4, 0} and two records, the elements start at 0, 2, 6 and 8, as `start` runs
   // on from record to record. In the element at 2, the positions 2, 3, 4, 5 have the mirrors 5,
   // 4, 3, 2. The 0 ends the list, so even an empty layout needs one.
   for (u32 record = 0; record < repeatCount; ++record) {
      for (u32 const* size = chunks; *size != 0; start += *size++) {
         for (u32 byte = 0; byte < *size; ++byte) action(start + byte, start + (*size - 1 - byte));
      }
   }
}

bool isBusMemory(tBusMemoryReference const* reference) { return reference && reference->kernelReservation; }

// The reservation is read without a check, so `isBusMemory` has to have accepted the reference.
tAddress busAddressOf(tBusMemoryReference const* reference, u64 offset)
{
   return reference->kernelReservation->address + offset;
}

u8* localPointer(u64 address) { return reinterpret_cast<u8*>(uptr(address.value())); }

/// The widths out of `mask` to which `address` is aligned.
u32 alignedWidths(u32 mask, u32 address) { return mask & (address ^ (address - 1)); }

// One run of bytes between local memory and the bus. `run` moves `busAddress` and `local` along as
// it goes, so an object serves for one transfer.
struct tLocalTransfer {
   bool toBus;
   // Keeps the bus address in place while local memory advances, so that each unit goes to or
   // comes from the same address.
   bool fixed;
   tAddress busAddress;
   u8* local;
   u32 byteCount;
   u32 readMode;

   /// False when `width` does not suit local memory.
   bool run(iBusAccessor& accessor, u32 width, i32& status)
   {
      return withUnit<u8, u16, u32>(width, [&]<typename T>(T value) {
         // Whole units are counted: 10 bytes at width 4 move 8. `_copyMemory` picks a width that
         // divides the length, while `_moveBlock` takes the width its caller gives.
         for (u32 left = byteCount / sizeof(T); left != 0; --left) {
            if (toBus) {
               // `local` may be unaligned for `T`, as `_moveBlock` does not check it, so the bytes
               // are copied rather than read through a cast pointer.
               std::memcpy(&value, local, sizeof(T));
               writeAs(accessor, busAddress, value, status);
            } else {
               value = readAs<T>(accessor, busAddress, readMode, status);
               std::memcpy(local, &value, sizeof(T));
            }
            local += sizeof(T);
            if (!fixed) busAddress += sizeof(T);
         }
      });
   }
};

void copyOnBus(iBusAccessor& reader, iBusAccessor& writer, bool backwards, tAddress from, tAddress to, u64 byteCount,
               i32& status)
{
   // Counting the length as an address keeps the last access inside the range.
   u32 const width = reader._getCopyAccessSize(&writer, from | byteCount.low, to);
   bool const copied = withUnit<u8, u16, u32, std::uint64_t>(width, [&]<typename T>(T) {
      for (tAddress done = 0; done < byteCount; done += sizeof(T)) {
         // Going backwards, 12 bytes at width 4 are copied at 8, 4 and 0. Where the destination
         // overlaps the source from above, this reads the source's end before it is overwritten.
         tAddress const position = backwards ? byteCount - done - sizeof(T) : done;
         writeAs(writer, to + position, readAs<T>(reader, from + position, kBusTransferDataRead, status), status);
      }
   });
   if (!copied) status = kStatusNotPossible;
}

} // namespace

void iBusAccessor::copyMemory(iBusAccessor* other, u32 handedOver, u32 backwards, tBusMemoryReference const* source,
                              u64 sourceOffset, tBusMemoryReference const* destination, u64 destinationOffset,
                              u32 const* chunks, u32 repeatCount, u64 byteCount, i32& status)
{
   // A negative status is an error from an earlier step and stops the copy; a positive one lets it
   // go on.
   if (status < 0) return;

   if (!source || !destination || !chunks) {
      status = kStatusInvalidObject;
   } else if (other && other != this && !handedOver) {
      // The other accessor takes over with this one as its partner. `handedOver` is now set, which
      // keeps it from handing the copy back.
      other->copyMemory(this, true, backwards, source, sourceOffset, destination, destinationOffset, chunks,
                        repeatCount, byteCount, status);
   } else if (isBusMemory(source) && isBusMemory(destination)) {
      // After a handover `this` is the accessor that came in as `other`, so the one first called
      // reads and its partner writes.
      _copyMemoryBusToBus(other ? *other : *this, *this, backwards, source, sourceOffset, destination,
                          destinationOffset, chunks, repeatCount, byteCount, status);
   } else if (isBusMemory(destination)) {
      _copyMemoryToBus(source->kernelAddress + sourceOffset, destination, destinationOffset, chunks, repeatCount,
                       byteCount, status);
   } else if (isBusMemory(source)) {
      _copyMemoryFromBus(source, sourceOffset, destination->kernelAddress + destinationOffset, chunks, repeatCount,
                         byteCount, status);
   } else {
      status = kStatusNotSupported;
   }
}

void iBusAccessor::_copyMemoryToBus(u64 localAddress, tBusMemoryReference const* destination, u64 destinationOffset,
                                    u32 const* chunks, u32 repeatCount, u64 byteCount, i32& status)
{
   // With `_dataByteOrder` set, the bytes go over as one run of `byteCount`, in the widest units
   // that fit. Otherwise each element is reversed bytewise and the length comes from `chunks`, so
   // both lengths have to agree. In a 4-byte element at offset 0, bus byte 0 then comes from local
   // byte 3.
   if (_dataByteOrder) return _copyMemory(true, destination, destinationOffset, localAddress, byteCount, status);

   u8 const* const from = localPointer(localAddress);
   tAddress const to = busAddressOf(destination, destinationOffset);
   forEachByte(chunks, repeatCount,
               [&](tAddress position, tAddress mirror) { writeAs(*this, to + position, from[mirror], status); });
}

void iBusAccessor::_copyMemoryFromBus(tBusMemoryReference const* source, u64 sourceOffset, u64 localAddress,
                                      u32 const* chunks, u32 repeatCount, u64 byteCount, i32& status)
{
   if (_dataByteOrder) return _copyMemory(false, source, sourceOffset, localAddress, byteCount, status);

   tAddress const from = busAddressOf(source, sourceOffset);
   u8* const to = localPointer(localAddress);
   forEachByte(chunks, repeatCount, [&](tAddress position, tAddress mirror) {
      to[mirror] = read8(from + position, kBusTransferDataRead, status);
   });
}

void iBusAccessor::_copyMemoryBusToBus(iBusAccessor& reader, iBusAccessor& writer, u32 backwards,
                                       tBusMemoryReference const* source, u64 sourceOffset,
                                       tBusMemoryReference const* destination, u64 destinationOffset, u32 const* chunks,
                                       u32 repeatCount, u64 byteCount, i32& status)
{
   if (&reader == &writer)
      return reader._copyMemory(backwards, source, sourceOffset, destination, destinationOffset, byteCount, status);
   // The comparison with 0 makes two different nonzero orders count as equal. The pointer as first
   // argument selects the overload for two accessors, which copies forwards whatever `backwards`
   // says.
   if ((reader._dataByteOrder == 0) == (writer._dataByteOrder == 0))
      return reader._copyMemory(&writer, source, sourceOffset, destination, destinationOffset, byteCount, status);

   tAddress const from = busAddressOf(source, sourceOffset);
   tAddress const to = busAddressOf(destination, destinationOffset);
   forEachByte(chunks, repeatCount, [&](tAddress position, tAddress mirror) {
      writeAs(writer, to + position, reader.read8(from + mirror, kBusTransferDataRead, status), status);
   });
}

u32 iBusAccessor::_getCopyAccessSize(iBusAccessor const* other, u64 first, u64 second) const
{
   // Where data and accesses differ in byte order, a wider access would rearrange the bytes, so
   // single bytes are used.
   if (_dataByteOrder != _accessByteOrder || (other && other->_dataByteOrder != other->_accessByteOrder)) return 1;

   u32 const otherMask = other ? other->_copyWidthMask : kDefaultWidthMask;
   // `x ^ (x - 1)` gives the lowest set bit of an address and the bits below it. For 0x1006 that
   // is 3, so a mask of 7 keeps widths 1 and 2, and `bit_floor` takes 2 if the other side allows
   // it too. Address 0 keeps its whole mask. With no common width the result is 0, which the
   // callers report as not possible.
   return std::bit_floor(alignedWidths(_copyWidthMask, first.low) & alignedWidths(otherMask, second.low));
}

void iBusAccessor::_copyMemory(u32 toBus, tBusMemoryReference const* bus, u64 busOffset, u64 localAddress,
                               u64 byteCount, i32& status)
{
   if (status < 0) return;
   if (!isBusMemory(bus)) return void(status = kStatusInvalidObject);

   tLocalTransfer transfer{.toBus = toBus != 0,
                           .fixed = false,
                           .busAddress = busAddressOf(bus, busOffset),
                           .local = localPointer(localAddress),
                           .byteCount = byteCount.low,
                           .readMode = kBusTransferDataRead};
   // The length is merged into the address: 0x1000 with 6 bytes gives 0x1006 and so at most width
   // 2, which leaves no remainder.
   u32 const width = _getCopyAccessSize(nullptr, transfer.busAddress | byteCount.low, localAddress);
   if (!transfer.run(*this, width, status)) status = kStatusNotPossible;
}

void iBusAccessor::_copyMemory(u32 backwards, tBusMemoryReference const* source, u64 sourceOffset,
                               tBusMemoryReference const* destination, u64 destinationOffset, u64 byteCount,
                               i32& status)
{
   if (status < 0) return;
   if (!isBusMemory(source) || !isBusMemory(destination)) return void(status = kStatusInvalidObject);

   copyOnBus(*this, *this, backwards != 0, busAddressOf(source, sourceOffset),
             busAddressOf(destination, destinationOffset), byteCount, status);
}

void iBusAccessor::_copyMemory(iBusAccessor* writer, tBusMemoryReference const* source, u64 sourceOffset,
                               tBusMemoryReference const* destination, u64 destinationOffset, u64 byteCount,
                               i32& status)
{
   if (status < 0) return;
   if (!writer || !isBusMemory(source) || !isBusMemory(destination)) return void(status = kStatusInvalidObject);

   copyOnBus(*this, *writer, false, busAddressOf(source, sourceOffset), busAddressOf(destination, destinationOffset),
             byteCount, status);
}

void iBusAccessor::moveBlock(u32 toBus, u32 fixed, u64 busAddress, u64 localAddress, u64 byteCount, u32 width,
                             i32& status)
{
   if (status >= 0) _moveBlock(toBus, fixed, busAddress, localAddress, byteCount, width, status);
}

void iBusAccessor::_moveBlock(u32 toBus, u32 fixed, u64 busAddress, u64 localAddress, u64 byteCount, u32 width,
                              i32& status)
{
   if (status < 0) return;

   // Unlike a copy, this takes the width from the caller and reads in plain mode, and it can hold
   // the bus address still.
   tLocalTransfer transfer{.toBus = toBus != 0,
                           .fixed = fixed != 0,
                           .busAddress = busAddress,
                           .local = localPointer(localAddress),
                           .byteCount = byteCount.low,
                           .readMode = kBusTransferPlain};
   transfer.run(*this, width, status);
}
