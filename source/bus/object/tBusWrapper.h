/*
 * Lets holders of a bus object keep their pointer when the device behind it goes away, since the
 * wrapper stays and only its inner target changes. Calls go to whatever `_target` points at: the
 * wrapped object at first, `_shell` after a demotion. `_callsInFlight` is what the calling threads
 * and the demoting one share. The order matters: the target has to change before the calls are
 * drained, or new ones could keep the count up, and the wrapped object may be let go only after
 * that.
 */
#pragma once

#include <qvzor/atomic.h>
#include <qvzor/core/tBusShell.h>

/// Stands in front of the bus object of a device that can be unplugged at any moment. It counts the calls that it
/// forwards, so that a demotion can turn new ones to a shell and wait for the rest.
class tBusWrapper final : public tBusShell {
public:
   /// Takes over the caller's reference to `wrapped`.
   tBusWrapper(u32 deviceHandle, tBusShell* wrapped);
   ~tBusWrapper() override;

   // A virtual method that tBusShell gains needs an override here too. Without one the wrapper's
   // inherited version would answer, neither counted nor forwarded to the wrapped object.
   void destroyAddressSpace(void*& space) override;
   void flush(i32* status) override;
   void get(u32 offset, u8* buffer, u32& size, i32* status) override;
   void readAndWrite(tBusSequence* sequence, i32* status) override;
   void relinquishDMAResources(iDMAChannel*& channel, i32* status) override;
   void relinquishInterruptResources(void*& interrupt, i32* status) override;
   void relinquishWindowResources(u64*& window, i32* status) override;
   void runAtomicOperation(iBusAtomicOperation& operation, i32* status) override;
   void write(u32 flags, void* space, u32 offset, u32 value, u32 indexOffset, u32 indexValue, void* copy) override;
   // The type of the offset picks the overload. A plain literal such as 0 is an int, which
   // converts to u32 and u64 equally well, so the call is ambiguous until the offset is given one
   // of the two types. With no status parameter, the call itself cannot report that it went to the
   // shell.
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
   iBus* getMasterObject() override;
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

   /// Demotes by itself, and so never asks to be replaced.
   tBusDemotionState _prepareForDemotion() override;
   // A forwarded call may need the tree's structure lock to finish, so a demotion must not be
   // started with that lock held. tDeviceTree::_deleteDeviceObject takes it only after its
   // demotions.
   void _drainCalls() override;
   void _resetHeldChannels() override;
   void* _channelInterruptOfCaller() override;

private:
   // Incomplete at this point, which is enough to declare _call(). The bodies of _call() and of
   // its callers need the full definition before them.
   class tCall;

   tCall _call();

   iBus* _wrapped; ///< null once demoted
   // Atomic because a demotion may change it while other threads read it. That alone does not keep
   // the old target alive: a call has to be counted before it loads the pointer, or a demotion
   // could find a count of 0 in between.
   std::atomic<tBusShell*> _target;
   tBusShell _shell;
   // With two reads and one write under way this is 3, and a demotion has to wait for all three.
   // The number does not tell whose calls they are.
   tSyncAtomicU32 _callsInFlight;
};
