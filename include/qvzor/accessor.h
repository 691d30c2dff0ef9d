// Accessors: the objects through which a bus object reaches one kind of address space.
//
// Drivers use them through iBus. They derive from these interfaces only to supply a bus flavour of their own.
// Plain accessors take no lock and never block; `mode` is a tBusTransferMode.
#pragma once

#include <qvzor/busMemory.h>
#include <qvzor/core/busHeap.h>
#include <qvzor/int64.h>

/// Accesses at a plain pointer. Their errors collect in the accessor's own status word.
class iDeviceAccessor : public tBusUnregisteredBaseClass {
public:
   explicit iDeviceAccessor(iBus* owner = nullptr) : _owner{owner} {}
   ~iDeviceAccessor() override;

   virtual void write8(u8 const* address, u32 value, u32 mode) = 0;
   virtual void write16(u16 const* address, u32 value, u32 mode) = 0;
   virtual void write32(u32 const* address, u32 value, u32 mode) = 0;
   virtual u8 read8(u8 const* address, u32 mode) = 0;
   virtual u16 read16(u16 const* address, u32 mode) = 0;
   virtual u32 read32(u32 const* address, u32 mode) = 0;

   i32 _getStatus() const { return _status; }
   void _clearStatus() { _status = 0; }

protected:
   /// Accesses of 1, 2 and 4 bytes: a width mask is the sum of the widths that it allows.
   static constexpr u32 kDefaultWidthMask = 1 | 2 | 4;

   i32 _status = 0;
   iBus* _owner;
   u32 _dataByteOrder = 0;   ///< 0: the bytes of each element are reversed between this space and local memory
   u32 _accessByteOrder = 0; ///< when it differs from `_dataByteOrder`, copies go byte by byte
   u32 _copyWidthMask = kDefaultWidthMask;
   u32 _moveWidthMask = kDefaultWidthMask;
   u32 _reserved[2] = {};
};

/// Accesses at a 64-bit bus address, and the copies that are built on them.
class iBusAccessor : public iDeviceAccessor {
public:
   using iDeviceAccessor::iDeviceAccessor;
   ~iBusAccessor() override;

   void write8(u8 const* address, u32 value, u32 mode) override;
   void write16(u16 const* address, u32 value, u32 mode) override;
   void write32(u32 const* address, u32 value, u32 mode) override;
   u8 read8(u8 const* address, u32 mode) override;
   u16 read16(u16 const* address, u32 mode) override;
   u32 read32(u32 const* address, u32 mode) override;

   /// Copies `byteCount` bytes, laid out as `repeatCount` records whose element sizes the zero-terminated `chunks`
   /// lists, and converts each element's byte order. At least one side must be bus memory. Between two windows, call
   /// the source's accessor with the destination's as `other` and `handedOver` 0. A failed access does not end the
   /// copy.
   virtual void copyMemory(iBusAccessor* other, u32 handedOver, u32 backwards, tBusMemoryReference const* source,
                           u64 sourceOffset, tBusMemoryReference const* destination, u64 destinationOffset,
                           u32 const* chunks, u32 repeatCount, u64 byteCount, i32& status);

   /// Moves the whole elements of `width` bytes that fit in `byteCount`, all at one bus address when `fixed`.
   /// A width other than 1, 2 or 4 moves nothing.
   virtual void moveBlock(u32 toBus, u32 fixed, u64 busAddress, u64 localAddress, u64 byteCount, u32 width,
                          i32& status);

   virtual void read();
   virtual void write();

   // Single accesses are made even when the status is already negative.
   virtual void write8(u64 const& address, u32 value, u32 mode, i32& status) = 0;
   virtual void write16(u64 const& address, u32 value, u32 mode, i32& status) = 0;
   virtual void write32(u64 const& address, u32 value, u32 mode, i32& status) = 0;
   virtual void write64(u64 const& address, u64 value, u32 mode, i32& status) = 0;
   virtual u8 read8(u64 const& address, u32 mode, i32& status) = 0;
   virtual u16 read16(u64 const& address, u32 mode, i32& status) = 0;
   virtual u32 read32(u64 const& address, u32 mode, i32& status) = 0;
   virtual u64 read64(u64 const& address, u32 mode, i32& status) = 0;

   // Copies without conversion, in the widest access that both sides allow; kStatusNotPossible when there is none.

   /// Between local memory and the bus.
   virtual void _copyMemory(u32 toBus, tBusMemoryReference const* bus, u64 busOffset, u64 localAddress, u64 byteCount,
                            i32& status);
   /// Within this accessor's space.
   virtual void _copyMemory(u32 backwards, tBusMemoryReference const* source, u64 sourceOffset,
                            tBusMemoryReference const* destination, u64 destinationOffset, u64 byteCount, i32& status);
   /// From this accessor's space to that of `writer`.
   virtual void _copyMemory(iBusAccessor* writer, tBusMemoryReference const* source, u64 sourceOffset,
                            tBusMemoryReference const* destination, u64 destinationOffset, u64 byteCount, i32& status);

   virtual void _moveBlock(u32 toBus, u32 fixed, u64 busAddress, u64 localAddress, u64 byteCount, u32 width,
                           i32& status);

   /// The widest access that suits this accessor at `first` and `other` (null: local memory) at `second`, or 0.
   u32 _getCopyAccessSize(iBusAccessor const* other, u64 first, u64 second) const;

private:
   void _copyMemoryToBus(u64 localAddress, tBusMemoryReference const* destination, u64 destinationOffset,
                         u32 const* chunks, u32 repeatCount, u64 byteCount, i32& status);
   void _copyMemoryFromBus(tBusMemoryReference const* source, u64 sourceOffset, u64 localAddress, u32 const* chunks,
                           u32 repeatCount, u64 byteCount, i32& status);
   static void _copyMemoryBusToBus(iBusAccessor& reader, iBusAccessor& writer, u32 backwards,
                                   tBusMemoryReference const* source, u64 sourceOffset,
                                   tBusMemoryReference const* destination, u64 destinationOffset, u32 const* chunks,
                                   u32 repeatCount, u64 byteCount, i32& status);
};

/// Runs every access, copy and move as one atomic operation of the owner; kStatusInvalidObject without an owner.
/// A subclass supplies the raw accesses.
class iBusAccessorAtomic : public iBusAccessor {
public:
   using iBusAccessor::iBusAccessor;
   ~iBusAccessorAtomic() override;

   using iBusAccessor::read16, iBusAccessor::read32, iBusAccessor::read8;
   using iBusAccessor::write16, iBusAccessor::write32, iBusAccessor::write8;

   void copyMemory(iBusAccessor* other, u32 handedOver, u32 backwards, tBusMemoryReference const* source,
                   u64 sourceOffset, tBusMemoryReference const* destination, u64 destinationOffset, u32 const* chunks,
                   u32 repeatCount, u64 byteCount, i32& status) override;
   void moveBlock(u32 toBus, u32 fixed, u64 busAddress, u64 localAddress, u64 byteCount, u32 width,
                  i32& status) override;
   void write8(u64 const& address, u32 value, u32 mode, i32& status) override;
   void write16(u64 const& address, u32 value, u32 mode, i32& status) override;
   void write32(u64 const& address, u32 value, u32 mode, i32& status) override;
   void write64(u64 const& address, u64 value, u32 mode, i32& status) override;
   u8 read8(u64 const& address, u32 mode, i32& status) override;
   u16 read16(u64 const& address, u32 mode, i32& status) override;
   u32 read32(u64 const& address, u32 mode, i32& status) override;
   u64 read64(u64 const& address, u32 mode, i32& status) override;

   virtual void _read();
   virtual void _write();
   virtual void _write8(u64 const& address, u32 value, u32 mode, i32& status) = 0;
   virtual void _write16(u64 const& address, u32 value, u32 mode, i32& status) = 0;
   virtual void _write32(u64 const& address, u32 value, u32 mode, i32& status) = 0;
   virtual void _write64(u64 const& address, u64 value, u32 mode, i32& status) = 0;
   virtual u8 _read8(u64 const& address, u32 mode, i32& status) = 0;
   virtual u16 _read16(u64 const& address, u32 mode, i32& status) = 0;
   virtual u32 _read32(u64 const& address, u32 mode, i32& status) = 0;
   virtual u64 _read64(u64 const& address, u32 mode, i32& status) = 0;

private:
   template <typename tAccess>
   void _dispatch(i32& status, tAccess access);
};

/// The same for the pointer forms alone.
class iDeviceAtomicAccessor : public iDeviceAccessor {
public:
   using iDeviceAccessor::iDeviceAccessor;
   ~iDeviceAtomicAccessor() override;

   void write8(u8 const* address, u32 value, u32 mode) override;
   void write16(u16 const* address, u32 value, u32 mode) override;
   void write32(u32 const* address, u32 value, u32 mode) override;
   u8 read8(u8 const* address, u32 mode) override;
   u16 read16(u16 const* address, u32 mode) override;
   u32 read32(u32 const* address, u32 mode) override;

   virtual void _write8(u8 const* address, u32 value, u32 mode) = 0;
   virtual void _write16(u16 const* address, u32 value, u32 mode) = 0;
   virtual void _write32(u32 const* address, u32 value, u32 mode) = 0;
   virtual u8 _read8(u8 const* address, u32 mode) = 0;
   virtual u16 _read16(u16 const* address, u32 mode) = 0;
   virtual u32 _read32(u32 const* address, u32 mode) = 0;

private:
   template <typename tAccess>
   void _dispatch(tAccess access);
};

// Each family has a form for each space. They add nothing but the name.
// clang-format off
struct iConfigSpaceAccessor : iDeviceAccessor { using iDeviceAccessor::iDeviceAccessor; };
struct iIOSpaceAccessor : iDeviceAccessor { using iDeviceAccessor::iDeviceAccessor; };
struct iMemorySpaceAccessor : iDeviceAccessor { using iDeviceAccessor::iDeviceAccessor; };

struct iBusAccessorConfigSpace : iBusAccessor { using iBusAccessor::iBusAccessor; };
struct iBusAccessorIOSpace : iBusAccessor { using iBusAccessor::iBusAccessor; };
struct iBusAccessorMemorySpace : iBusAccessor { using iBusAccessor::iBusAccessor; };

struct iBusAccessorAtomicConfigSpace : iBusAccessorAtomic { using iBusAccessorAtomic::iBusAccessorAtomic; };
struct iBusAccessorAtomicIOSpace : iBusAccessorAtomic { using iBusAccessorAtomic::iBusAccessorAtomic; };
struct iBusAccessorAtomicMemorySpace : iBusAccessorAtomic { using iBusAccessorAtomic::iBusAccessorAtomic; };

struct iConfigSpaceAtomicAccessor : iDeviceAtomicAccessor { using iDeviceAtomicAccessor::iDeviceAtomicAccessor; };
struct iIOSpaceAtomicAccessor : iDeviceAtomicAccessor { using iDeviceAtomicAccessor::iDeviceAtomicAccessor; };
struct iMemorySpaceAtomicAccessor : iDeviceAtomicAccessor { using iDeviceAtomicAccessor::iDeviceAtomicAccessor; };
// clang-format on
