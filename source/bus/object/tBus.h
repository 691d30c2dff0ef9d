#pragma once

#include <qvzor/accessor.h>
#include <qvzor/core/tBusShell.h>
#include <qvzor/handleTable.h>

#include <span>

class tBusFlavor;
class tDeviceInterrupt;
class tLock;
struct tBusDMAChannelRecord;
struct tBusDMARequestRecord;

/// What a driver's `space` points at.
struct tBusAddressSpace {
   u32 handle = 0;
   iBusAccessor* accessor = nullptr;
   u64 start;
   u64 end; ///< of the window, wherever in it the space starts
   i32 status = kStatusSuccess;
};

/// The bus object of a device that is there. It keeps the books, and leaves to its flavour what depends on the bus.
///
/// The bus lock guards the address spaces and the firmware, and stands in for the interrupt lock on a device without
/// interrupts. Reservations take the bus manager's lock first, since DMA channels may be shared between bus objects.
class tBus : public tBusShell {
public:
   /// Overwrites `constructionStatus`. When that is negative, the object can only be deleted.
   tBus(u32 deviceHandle, i32& constructionStatus);
   ~tBus() override;

   void destroyAddressSpace(void*& space) override;
   void flush(i32* status) override;
   void get(u32 offset, u8* buffer, u32& size, i32* status) override;
   void readAndWrite(tBusSequence* sequence, i32* status) override;
   void relinquishDMAResources(iDMAChannel*& channel, i32* status) override;
   void relinquishInterruptResources(void*& interrupt, i32* status) override;
   void relinquishWindowResources(u64*& window, i32* status) override;
   void runAtomicOperation(iBusAtomicOperation& operation, i32* status) override;
   void write(u32 flags, void* space, u32 offset, u32 value, u32 indexOffset, u32 indexValue, void* copy) override;
   void write8(void* space, u32 offset, u32 value, tBusTransferMode mode) override;
   void write8(void* space, u64 offset, u32 value, tBusTransferMode mode) override;
   void write16(void* space, u32 offset, u32 value, tBusTransferMode mode) override;
   void write16(void* space, u64 offset, u32 value, tBusTransferMode mode) override;
   void write32(void* space, u32 offset, u32 value, tBusTransferMode mode) override;
   void write32(void* space, u64 offset, u32 value, tBusTransferMode mode) override;
   void write64(void* space, u64 offset, u64 value, tBusTransferMode mode) override;
   u8 read8(void* space, u32 offset, tBusTransferMode mode) override;
   u8 read8(void* space, u64 offset, tBusTransferMode mode) override;
   u16 read16(void* space, u32 offset, tBusTransferMode mode) override;
   u16 read16(void* space, u64 offset, tBusTransferMode mode) override;
   u32 get(tBusAttribute32Bit attribute, i32* status) override;
   u32 get(tBusAttribute32Bit attribute, u32 index, i32* status) override;
   u32 read(u32 flags, void* space, u32 offset, u32 indexOffset, u32 indexValue) override;
   u32 read32(void* space, u32 offset, tBusTransferMode mode) override;
   u32 read32(void* space, u64 offset, tBusTransferMode mode) override;
   u64 get(tBusAttribute64Bit attribute, tBusWindowType type, uptr window, i32* status) override;
   u64 read64(void* space, u64 offset, tBusTransferMode mode) override;
   i32 getAndClearStatus(void* space) override;
   tDevEnumeratedAttributes get(tBusAttributeEnumerated attribute, u32 index, i32* status) override;
   void* createAddressSpace(tBusWindowType type, u32 window, u32 offset, i32* status) override;
   void* createAddressSpace(tBusWindowType type, u32 window, u64 offset, i32* status) override;
   u64* reserveWindowResources(tBusWindowType type, u32 window, u64 offset, u64 length, i32* status) override;
   void* reserveInterruptResources(u32 key, u32 line, iBusInterruptResolver& first, i32* status) override;
   void* reserveInterruptResources(u32 key, u32 line, iBusInterruptResolver& first, iBusInterruptResolver& second,
                                   i32* status) override;
   iDMAChannel* reserveDMAResources(i32* status) override;
   iDMAChannel* reserveDMAResources(u32 request, u32 channel, i32* status) override;
   iDMAChannel* reserveDMAResources(u32 request1, u32 channel1, u32 request2, u32 channel2, u32 acceptOne,
                                    i32* status) override;
   iBus* getMasterObject() override { return this; }
   void _get(u32 key, u32& size, void* data, i32* status) override;
   void _set(u32 key, u32 size, void* data, i32* status) override;

   void copyMemory(tBusMemoryReference const* source, u64 sourceOffset, tBusMemoryReference const* destination,
                   u64 destinationOffset, u32 const* chunks, u32 repeatCount, i32* status) override;
   void translateAddress(tBusMemoryReference const* reference, u64 offset, u64 length, u32& pieceCount,
                         tBusMemoryTranslation* translation, i32* status) override;
   void unmapMemory(tBusMemoryReference*& reference, i32* status) override;
   tBusMemoryReference* mapMemory(u32 process, u32 kernel, tSSVector<tDevAddress> const& ranges, i32* status) override;
   void* reserveInterruptResources(u32 key, u32 line, tBusResolverFunction first, void* firstContext,
                                   tBusResolverFunction second, void* secondContext, i32* status) override;
   u64* _reserveWindowResources(u32 process, u32 kernel, tBusWindowType type, u32 window, u64 offset, u64 length,
                                i32* status) override;
   tBusDemotionState _prepareForDemotion() override;
   void _resetHeldChannels() override;
   void* _channelInterruptOfCaller() override;

   tBusFlavor* _getBusFlavor() const { return _flavor; }

protected:
   tBusAddressSpace& _spaceOf(void* space) { return space ? *static_cast<tBusAddressSpace*>(space) : _defaultSpace; }

   /// Refuses atomic operations from now on, if drivers still hold the object that is being torn down.
   void _markDefunct() { _defunct = _getReferenceCount() != 0; }

   /// Gives back everything that construction and the drivers have taken. A second call finds nothing to do.
   void _tearDown();

private:
   class tBusReadAndWriteDispatcher;
   struct tChannelParts;
   class tReservationLock;
   class tUnreportedDispatcher;

   void _activate(tStatus& status);
   u32 _countResources(tBusAttribute32Bit attribute, tStatus& status);
   void _createInterruptLines(tStatus& status);
   void _createDMATables(tStatus& status);
   void _chooseDefaultSpace(tStatus& status);
   void _destroyDMATables();
   void _destroyInterruptLines();
   void _destroyAddressSpaces();

   iBusAccessor* _accessorFor(tBusWindowType kind) const;
   u64 _mapWindowForProcess(tBusWindowType type, u32 window, tStatus& status);
   void _unmapAllMemory();

   template <typename T>
   T _read(void* space, u64 offset, tBusTransferMode mode);
   template <typename T>
   void _write(void* space, u64 offset, auto value, tBusTransferMode mode);

   void _moveBlock(tBusSequenceRecord const& record, u32 elementCount, tStatus& status);
   u32 _runIndexed(u32 flags, tBusSequenceRecord const& access, u32 indexOffset, u32 indexValue, void* copy);

   void* _reserveInterrupt(u32 key, u32 line, iBusInterruptResolver* first, iBusInterruptResolver* second,
                           bool ownsResolvers, i32* status);

   bool _isInTree() const;
   iDMAChannel* _reserveChannel(u32 requestNumber, u32 channelNumber);
   iDMAChannel* _reserveAnyChannel(u32 requestNumber);
   tBusDMARequestRecord* _keeperOf(iDMAChannel const* channel);
   template <typename tVisit>
   void _forEachPart(iDMAChannel* handedOut, tVisit visit);
   tChannelParts _partsOf(iDMAChannel* handedOut);
   static bool _reset(tChannelParts const& parts, tStatus& status);
   void _endReservation(iDMAChannel* handedOut, tStatus& status);
   template <typename tDispose>
   void _recallChannels(tDispose dispose);
   void _demoteChannels();
   void _destroyChannels();

   bool _activated = false;
   bool _defunct = false;
   tLock* _busLock = nullptr;
   tBusFlavor* _flavor = nullptr;
   iBusAccessor* _configAccessor = nullptr;
   iBusAccessor* _ioAccessor = nullptr;
   iBusAccessor* _memoryAccessor = nullptr;

   tBusAddressSpace _defaultSpace;
   tHandleTable<tBusAddressSpace*>* _spaces = nullptr;

   std::span<tDeviceInterrupt*> _lines;
   std::span<tBusDMARequestRecord> _requests;
   std::span<tBusDMAChannelRecord> _channels;
};
