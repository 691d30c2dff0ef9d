#pragma once

#include "bus/object/tBus.h"

/// The bus object of the older kinds of bus. It uses the accessors' pointer forms, so its 64-bit accesses move 32 bits
/// and a space's status is that of the last access alone. It has no memory references.
class tBusAntiquated final : public tBus {
public:
   using tBus::tBus;
   ~tBusAntiquated() override;

   u8 read8(void* space, u32 offset, tBusTransferMode mode) override;
   u8 read8(void* space, u64 offset, tBusTransferMode mode) override;
   u16 read16(void* space, u32 offset, tBusTransferMode mode) override;
   u16 read16(void* space, u64 offset, tBusTransferMode mode) override;
   u32 read32(void* space, u32 offset, tBusTransferMode mode) override;
   u32 read32(void* space, u64 offset, tBusTransferMode mode) override;
   u64 read64(void* space, u64 offset, tBusTransferMode mode) override;
   void write8(void* space, u32 offset, u32 value, tBusTransferMode mode) override;
   void write8(void* space, u64 offset, u32 value, tBusTransferMode mode) override;
   void write16(void* space, u32 offset, u32 value, tBusTransferMode mode) override;
   void write16(void* space, u64 offset, u32 value, tBusTransferMode mode) override;
   void write32(void* space, u32 offset, u32 value, tBusTransferMode mode) override;
   void write32(void* space, u64 offset, u32 value, tBusTransferMode mode) override;
   void write64(void* space, u64 offset, u64 value, tBusTransferMode mode) override;

   void copyMemory(tBusMemoryReference const* source, u64 sourceOffset, tBusMemoryReference const* destination,
                   u64 destinationOffset, u32 const* chunks, u32 repeatCount, i32* status) override;
   void translateAddress(tBusMemoryReference const* reference, u64 offset, u64 length, u32& pieceCount,
                         tBusMemoryTranslation* translation, i32* status) override;
   void unmapMemory(tBusMemoryReference*& reference, i32* status) override;
   tBusMemoryReference* mapMemory(u32 process, u32 kernel, tSSVector<tDevAddress> const& ranges, i32* status) override;

private:
   template <typename T>
   T _read(void* space, u64 offset, tBusTransferMode mode);
   template <typename T>
   void _write(void* space, u64 offset, u32 value, tBusTransferMode mode);
};
