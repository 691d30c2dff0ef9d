#pragma once

#include <qvzor/bus.h>
#include <qvzor/busMemory.h>
#include <qvzor/core/busHeap.h>
#include <qvzor/vector.h>

struct tBusMappedMemory;
struct tBusWindowResource;

/// What drivers may still point at when their device has gone, and what therefore lives as long as the shell.
struct tBusHoldings {
   u32 channelShellCount = 0;
   iDMAChannel** channelShells = nullptr;
   tBusWindowResource* windows = nullptr;
   tBusMappedMemory* memoryReferences = nullptr;
};

/// What passes from a bus object to the shell that is built in its place.
struct tBusDemotionState {
   bool valid = false; ///< false when nothing is to be replaced
   u32 deviceHandle = 0;
   u32 referenceCount = 0;
   bool shared = false;
   tBusHoldings holdings{};
};

/// The base of every bus object, and by itself the one whose device has gone: it answers kStatusDefunct.
///
/// `tBusShell::from(bus)` leads a driver to the operations that `iBus` lacks. They are for threads and may block.
class tBusShell : public iBus {
public:
   static void* operator new(std::size_t size) noexcept { return _busAllocateZeroed(size); }
   static void operator delete(void* bus) { _busFree(bus); }

   static tBusShell* from(iBus* bus) { return static_cast<tBusShell*>(bus); }

   explicit tBusShell(u32 deviceHandle) : _deviceHandle{deviceHandle} {}
   explicit tBusShell(tBusDemotionState const& state) { _inherit(state); }
   ~tBusShell() override;
   tBusShell(tBusShell const&) = delete;
   tBusShell& operator=(tBusShell const&) = delete;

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
   iBus* getMasterObject() override;
   void _get(u32 key, u32& size, void* data, i32* status) override;
   void _set(u32 key, u32 size, void* data, i32* status) override;

   /// Copies `repeatCount` records whose element sizes the zero-terminated `chunks` lists, converting the byte order
   /// of each element. Either side, but not both, may be local memory.
   virtual void copyMemory(tBusMemoryReference const* source, u64 sourceOffset, tBusMemoryReference const* destination,
                           u64 destinationOffset, u32 const* chunks, u32 repeatCount, i32* status);

   /// Says where a range of this object's `reference` lies on the bus, and in `pieceCount` in how many pieces: 0 when
   /// it cannot, also once the device is gone.
   virtual void translateAddress(tBusMemoryReference const* reference, u64 offset, u64 length, u32& pieceCount,
                                 tBusMemoryTranslation* translation, i32* status);

   /// Works under a negative status too, and clears the pointer.
   virtual void unmapMemory(tBusMemoryReference*& reference, i32* status);

   /// Maps the one range in `ranges` for the kernel and, with `process` set and `kernel` clear, for the caller too.
   virtual tBusMemoryReference* mapMemory(u32 process, u32 kernel, tSSVector<tDevAddress> const& ranges, i32* status);

   /// `second` may be null. A function that is given needs a context that is not null.
   virtual void* reserveInterruptResources(u32 key, u32 line, tBusResolverFunction first, void* firstContext,
                                           tBusResolverFunction second, void* secondContext, i32* status);

   /// Hands over what must outlive the device. The caller holds the bus manager's lock and, if the state is valid,
   /// goes on to replace the object by a shell.
   virtual tBusDemotionState _prepareForDemotion();

   /// `process` set and `kernel` clear ask for the calling process's view of the window.
   virtual u64* _reserveWindowResources(u32 process, u32 kernel, tBusWindowType type, u32 window, u64 offset,
                                        u64 length, i32* status);

   /// Where the object knows of the calls inside it: lets no more in, and waits until those have left.
   virtual void _drainCalls();

   /// Resets the DMA channels that drivers hold, which stay reserved. Each reset waits for the channel's observers,
   /// which may want the bus manager's lock, so the caller must not hold it.
   virtual void _resetHeldChannels();

   /// The interrupt reservation of one of the object's DMA channels whose observers the calling thread is running, or
   /// null.
   virtual void* _channelInterruptOfCaller();

   u32 _getDeviceHandle() const { return _deviceHandle; }

   /// Whether what is held on the object is recorded in the shared process soup instead of the caller's.
   bool _isShared() const { return _shared; }

   /// The count changes only under the bus manager's lock.
   u32 _getReferenceCount() const { return _referenceCount; }
   void _addReference() { ++_referenceCount; }
   u32 _dropReference() { return --_referenceCount; }

   /// Takes over from the object that `state` came from.
   void _inherit(tBusDemotionState const& state);

protected:
   tBusHoldings _holdings;

private:
   u32 _deviceHandle = 0;
   u32 _referenceCount = 1;
   bool _shared = false;
};
