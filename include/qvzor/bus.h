// Bus objects: a driver's way to its device's registers, configuration space, interrupts and DMA channels.
#pragma once

#include <qvzor/deviceAttributes.h>
#include <qvzor/int64.h>

class iDMAChannel;

/// A window is named by a type and its occurrence, from 1, among the windows of that type.
enum tBusWindowType : u32 {
   kBusWindowDefault = 0, ///< with occurrence 0: the device's default window
   kBusWindowAll = 1,     ///< on PCI, occurrence 1 is configuration space and n + 2 is base-address register n
   kBusWindowConfig = 2,
   kBusWindowMemory = 3,
   kBusWindowIO = 4,
};

/// Flags that a window reservation may add to the type. The first asks for the calling process's view where the
/// caller has asked for one; the second has no effect.
inline constexpr u32 kBusWindowFlagProcessView = 0x80000000;
inline constexpr u32 kBusWindowFlagReserved = 0x40000000;

/// Handed to the accessor with each access. The module's own accessors treat every mode alike.
enum tBusTransferMode : u32 {
   kBusTransferPlain = 0,
   kBusTransferRegisterWrite = 0x40000000,
   kBusTransferDataRead = 0x80000000,
   kBusTransferRegisterRead = 0xC0000000,
};

enum tBusAttribute32Bit : u32 {
   // The index selects the device (0) or its n-th ancestor.
   kBusAttributeBusNumber = 0,
   kBusAttributeSocketNumber = 1,
   kBusAttributeFunctionNumber = 2,
   kBusAttributeRevision = 3,

   kBusAttributeSerialNumber = 4,

   // For each resource list: its length, the position of the number given as index, and the number at the position
   // given as index. Positions count from 1.
   kBusAttributeInterruptCount = 5,
   kBusAttributeInterruptPosition = 6,
   kBusAttributeInterruptNumber = 7,
   kBusAttributeDMAChannelCount = 8,
   kBusAttributeDMAChannelPosition = 9,
   kBusAttributeDMAChannelNumber = 10,
   kBusAttributeDMARequestCount = 11,
   kBusAttributeDMARequestPosition = 12,
   kBusAttributeDMARequestNumber = 13,

   kBusAttributeDeviceHandle = 14,
   kBusAttributeRAMOffset = 0x76000000,
   kBusAttributeRAMSpace = 0x76000001,
   kBusAttributeFirmwareSize = 0x76000002,
};

enum tBusAttribute64Bit : u32 {
   kBusAttributeWindowBusAddress = 0,
   kBusAttributeWindowKernelAddress = 1,
   kBusAttributeWindowProcessAddress = 2, ///< each read reserves the window until the bus object or the process goes
   kBusAttributeWindowSize = 3,

   // These take an address space in place of the window's occurrence.
   kBusAttributeSpaceStart = 4,
   kBusAttributeSpaceSize = 5,
};

enum tBusAttributeEnumerated : u32 {
   kBusAttributeBusType = 0, ///< of the device (index 0) or its n-th ancestor
};

/// Keys of `iBus::_get` and `iBus::_set`.
inline constexpr u32 kBusKeyParameters = fourCC("BAT!");    ///< three words
inline constexpr u32 kBusKeyDMAController = fourCC("zant"); ///< get only: a `tDevAddress`
inline constexpr u32 kBusKeyFirmwareWrite = fourCC("sfwd"); ///< set only: a `tBusFirmwareWrite`

struct tBusFirmwareWrite {
   u32 offset;
   u8* buffer;
   u32 size;
};

/// Wildcards of `iBus::reserveDMAResources`. Any request goes only with any channel.
inline constexpr u32 kBusAnyDMARequest = 0xFFFFFFFF;
inline constexpr u32 kBusAnyDMAChannel = 0xFFFFFFFE;

/// The operation word of a sequence record: one width, one kind and one direction.
namespace nBusOperation {
inline constexpr u32 kWidth8 = 0, kWidth16 = 1, kWidth32 = 2;
inline constexpr u32 kWrite = 0, kRead = 0x800;

inline constexpr u32 kPlain = 0x000;   ///< writes `value`, or reads into it
inline constexpr u32 kFIFO = 0x100;    ///< moves one element of the buffer at `value`, which advances
inline constexpr u32 kBlock = 0x200;   ///< the same, and `offset` advances too
inline constexpr u32 kPoll = 0x300;    ///< reads up to `countOrMask` + 1 times, until (read & `value`) == `expected`
inline constexpr u32 kStore = 0x400;   ///< stores `value` in local memory at `offset`; a write
inline constexpr u32 kCompare = 0x500; ///< reads into `value`, and wants (`value` & `countOrMask`) == `expected`

/// The flags of `iBus::read` and `iBus::write` are a width, and these for a write to an index register first.
inline constexpr u32 kIndex8 = 0x80, kIndex16 = 0x90, kIndex32 = 0xA0;
} // namespace nBusOperation

struct tBusSequenceRecord {
   u32 operation = 0;
   void* space = nullptr;
   uptr offset = 0;
   uptr value = 0;
   u32 expected = 0;
   u32 countOrMask = 0;
};

/// A list of records that is run `repeatCount` times. After a failure the two `current` words say where it stopped.
/// A sequence of a single `kFIFO` or `kBlock` record is run once: `repeatCount` is then the number of elements that
/// it moves.
struct tBusSequence {
   u32 repeatCount = 1;
   u32 currentRepetition = 0;
   u32 recordCount = 0;
   u32 currentRecord = 0;
   tBusSequenceRecord* records = nullptr;
};

static_assert(!kTargetWordSize ||
              (sizeof(tBusSequenceRecord) == 24 && sizeof(tBusSequence) == 20 && sizeof(tBusFirmwareWrite) == 12));

/// Work that no interrupt handler of the device, and no other such work, may come between. It must not block.
class iBusAtomicOperation {
public:
   virtual ~iBusAtomicOperation() = default;

   /// Returns a status.
   virtual i32 operateAtomically() = 0;
};

enum tBusInterruptStatusCode : u32 {
   kBusInterruptNotMine = 0,
   kBusInterruptClaimed = 1,
};

/// A first resolver runs at interrupt level and says whether its device interrupted. After a claim the second
/// resolver, if there is one, runs on a thread of its own, where it may block; its answer is not used.
class iBusInterruptResolver {
public:
   virtual ~iBusInterruptResolver() = default;
   virtual tBusInterruptStatusCode resolveThisInterrupt() = 0;
};

using tBusAtomicFunction = i32 (*)(void* context);
using tBusResolverFunction = tBusInterruptStatusCode (*)(void* context);

/// The bus object of one device.
///
/// Reads, writes, sequences, `getAndClearStatus` and `flush` may be called at interrupt level, sequences and atomic
/// operations only if the device has an interrupt line. Everything else is for threads and may block.
///
/// A `space` is what `createAddressSpace` returned, or null for the default window. Reads and writes are not checked
/// against the window's size; their errors collect in the space until `getAndClearStatus`.
///
/// The processor reaches addresses below 4 GiB only. A window that does not lie there gets no space, reservation or
/// memory reference (kStatusBadOffset); as the default window, each access through it fails so, as does one at an
/// offset of 4 GiB or more.
///
/// The relinquish operations work under a negative status too, and clear the caller's pointer.
///
/// When the device is deleted, the object and its DMA channels stay until the last release. Reads then give 0,
/// relinquishing and destroying only clear the pointer, and the rest fails with kStatusDefunct. Only on USB and
/// IEEE 1394 may a call overlap the deletion itself, which waits for it and so must not be started from inside one.
/// Resolvers and transfers go on until the deletion returns, also those that are relinquished while it waits.
class iBus {
public:
   /// Threads; takes the bus lock. Clears the pointer, and frees only a space that this object made.
   virtual void destroyAddressSpace(void*& space) = 0;
   /// Any level, without a lock. No bus of this platform has anything to flush.
   virtual void flush(i32* status) = 0;

   /// Reads `size` bytes of the device's firmware data into `buffer`, or writes them from it when bit 31 of `size` is
   /// set. That bit is cleared, so on return `size` holds the count asked for, not a count moved. A transfer that the
   /// ROM cannot hold moves nothing: kStatusBadReadOffset (kStatusBadWriteOffset) when it starts beyond the ROM,
   /// kStatusBufferTooSmall (kStatusBadWriteCount) when it runs past its end.
   /// Threads; takes the bus lock. kStatusNotPresent on a board that is not the maker's, kStatusInvalidObject for a
   /// null buffer.
   virtual void get(u32 offset, u8* buffer, u32& size, i32* status) = 0;

   /// Checks the sequence, then runs it as one atomic operation, leaving values, offsets and buffer pointers in its
   /// records. A poll or a comparison that fails gives kStatusNoMatch. A sequence of one `kFIFO` or `kBlock` record is
   /// a plain block move instead: not atomic, and the record stays as it is.
   /// Any level if the device has an interrupt line, else threads. kStatusInvalidObject for a null sequence, list or
   /// store address, kStatusBadCount for no records or repetitions, and for a record that is not sound
   /// kStatusInvalidOperation (width, kind), kStatusBadBuffer, kStatusBadReadMode or kStatusBadWriteMode (direction, an
   /// empty mask) or kStatusInvalidParameter (`expected` outside the mask).
   virtual void readAndWrite(tBusSequence* sequence, i32* status) = 0;

   /// Resets the channel first, and so waits for its observers, but without the bus manager's lock or the bus lock,
   /// so that they may call the module meanwhile. Those observers get kStatusTransferInProgress instead, and the
   /// channel stays reserved. Whoever reserves it next finds it as new, also in what outlasts a reset.
   /// Threads; may block. kWarningNoResources on a device without DMA requests, and kStatusUnknownHandle for a channel
   /// that this object did not hand out, both keeping the pointer.
   virtual void relinquishDMAResources(iDMAChannel*& channel, i32* status) = 0;

   /// Waits for a second resolver that is running, unless it is the caller.
   /// Threads; may block. kWarningNoResources on a device without interrupt lines, kWarningInvalidObject for an
   /// interrupt that it does not hold; both keep the pointer.
   virtual void relinquishInterruptResources(void*& interrupt, i32* status) = 0;
   /// Threads; takes the bus manager's lock. kStatusInvalidObject, keeping the pointer, for a window that this object
   /// did not reserve.
   virtual void relinquishWindowResources(u64*& window, i32* status) = 0;

   /// Atomic operations nest. The operation's result is merged into the status.
   /// Any level if the device has an interrupt line, whose interrupt-level lock it holds, else threads, under the bus
   /// lock. kStatusDefunct while the object is being torn down, without running the operation.
   virtual void runAtomicOperation(iBusAtomicOperation& operation, i32* status) = 0;

   /// In one atomic step: the index write that `flags` may ask for (`nBusOperation`), the write, and a store of the
   /// value at `copy` unless that is null. Failures are not reported.
   /// Any level if the device has an interrupt line, else threads: it is a sequence.
   virtual void write(u32 flags, void* space, u32 offset, u32 value, u32 indexOffset, u32 indexValue, void* copy) = 0;

   /// Any level, without a lock or a status; an error collects in the space.
   virtual void write8(void* space, u32 offset, u32 value, tBusTransferMode mode) = 0;
   /// Any level, without a lock or a status; an error collects in the space.
   virtual void write8(void* space, u64 offset, u32 value, tBusTransferMode mode) = 0;
   /// Any level, without a lock or a status; an error collects in the space.
   virtual void write16(void* space, u32 offset, u32 value, tBusTransferMode mode) = 0;
   /// Any level, without a lock or a status; an error collects in the space.
   virtual void write16(void* space, u64 offset, u32 value, tBusTransferMode mode) = 0;
   /// Any level, without a lock or a status; an error collects in the space.
   virtual void write32(void* space, u32 offset, u32 value, tBusTransferMode mode) = 0;
   /// Any level, without a lock or a status; an error collects in the space.
   virtual void write32(void* space, u64 offset, u32 value, tBusTransferMode mode) = 0;
   /// Any level, without a lock or a status; an error collects in the space.
   virtual void write64(void* space, u64 offset, u64 value, tBusTransferMode mode) = 0;
   /// Any level, without a lock or a status; an error collects in the space.
   virtual u8 read8(void* space, u32 offset, tBusTransferMode mode) = 0;
   /// Any level, without a lock or a status; an error collects in the space.
   virtual u8 read8(void* space, u64 offset, tBusTransferMode mode) = 0;
   /// Any level, without a lock or a status; an error collects in the space.
   virtual u16 read16(void* space, u32 offset, tBusTransferMode mode) = 0;
   /// Any level, without a lock or a status; an error collects in the space.
   virtual u16 read16(void* space, u64 offset, tBusTransferMode mode) = 0;
   /// Threads. Index 0. kStatusInvalidAttribute for an attribute that the device lacks.
   virtual u32 get(tBusAttribute32Bit attribute, i32* status) = 0;
   /// Threads. kStatusInvalidAttribute for an attribute or an index that the device lacks, kWarningResourceSpecified
   /// for a resource number that its device fixes.
   virtual u32 get(tBusAttribute32Bit attribute, u32 index, i32* status) = 0;

   /// In one atomic step: the index write that `flags` may ask for, and the read. Failures are not reported.
   /// Any level if the device has an interrupt line, else threads: it is a sequence.
   virtual u32 read(u32 flags, void* space, u32 offset, u32 indexOffset, u32 indexValue) = 0;

   /// Any level, without a lock or a status; an error collects in the space.
   virtual u32 read32(void* space, u32 offset, tBusTransferMode mode) = 0;
   /// Any level, without a lock or a status; an error collects in the space.
   virtual u32 read32(void* space, u64 offset, tBusTransferMode mode) = 0;
   /// Threads. kStatusInvalidValue for a window that the device lacks, kStatusNotPresent for one that is not mapped,
   /// kStatusInvalidAttribute for another attribute.
   virtual u64 get(tBusAttribute64Bit attribute, tBusWindowType type, uptr window, i32* status) = 0;
   /// Any level, without a lock or a status; an error collects in the space.
   virtual u64 read64(void* space, u64 offset, tBusTransferMode mode) = 0;
   /// Any level, without a lock. What the space's reads and writes have reported since the last call, or 0.
   virtual i32 getAndClearStatus(void* space) = 0;
   /// Threads. kStatusInvalidAttribute for another attribute, or an index beyond the device's ancestors.
   virtual tDevEnumeratedAttributes get(tBusAttributeEnumerated attribute, u32 index, i32* status) = 0;

   /// A space whose offset 0 lies `offset` bytes into the window.
   /// Threads; takes the bus lock. kStatusInvalidValue for a window that the device lacks, kStatusInvalidParameter
   /// for kBusWindowDefault with another occurrence than 0 or the reverse, kStatusNotAvailable for a window that no
   /// accessor reaches.
   virtual void* createAddressSpace(tBusWindowType type, u32 window, u32 offset, i32* status) = 0;
   /// The same, at a 64-bit offset.
   virtual void* createAddressSpace(tBusWindowType type, u32 window, u64 offset, i32* status) = 0;

   /// Maps part of a memory window, or with offset and length 0 all of it. The result points at the mapped address.
   /// Threads; takes the bus manager's lock. kStatusBadWindowType for a window of ports, kStatusWindowNotReservable
   /// for one that clients may not reserve, kStatusBadOffset and kStatusBadCount for a part that is not inside it.
   virtual u64* reserveWindowResources(tBusWindowType type, u32 window, u64 offset, u64 length, i32* status) = 0;

   /// `line` is a position, from 1, in the device's interrupt list. Resolvers with a higher `key` are asked first.
   /// Threads; takes the bus manager's lock. kStatusNotPresent on a device without interrupt lines, kStatusInvalidValue
   /// for a line that it lacks. A key is never taken: any number of resolvers may share one.
   virtual void* reserveInterruptResources(u32 key, u32 line, iBusInterruptResolver& first, i32* status) = 0;
   /// The same, with a second resolver, which is an object apart from the first. It needs a thread of its own: when
   /// that cannot be had, the reservation fails with what ran out, kStatusMemoryFull or kStatusOSError, and nothing is
   /// reserved.
   virtual void* reserveInterruptResources(u32 key, u32 line, iBusInterruptResolver& first,
                                           iBusInterruptResolver& second, i32* status) = 0;

   /// These take numbers from the device's lists, and give kStatusNotPresent whatever kept a channel from them.
   /// Threads; takes the bus manager's lock. Any free channel, for any request.
   virtual iDMAChannel* reserveDMAResources(i32* status) = 0;
   /// Threads; takes the bus manager's lock. Either number may be a wildcard.
   virtual iDMAChannel* reserveDMAResources(u32 request, u32 channel, i32* status) = 0;

   /// Two channels combined into one. With `acceptOne` 1, either alone will do, and comes with kWarningOneChannelOnly.
   /// Threads; takes the bus manager's lock.
   virtual iDMAChannel* reserveDMAResources(u32 request1, u32 channel1, u32 request2, u32 channel2, u32 acceptOne,
                                            i32* status) = 0;

   /// Any level. This object; but a shell, which a PCI device's bus object becomes when the device is gone, gives null.
   virtual iBus* getMasterObject() = 0;

   /// Drivers call `busDeleteBusObject`.
   virtual ~iBus() = default;

   /// Threads. kStatusUnknownKey for a key that is not listed with `kBusKeyParameters`, kStatusInvalidObject for null
   /// data. `_get` leaves `size` as it is.
   virtual void _get(u32 key, u32& size, void* data, i32* status) = 0;
   /// Threads, as `_get`.
   virtual void _set(u32 key, u32 size, void* data, i32* status) = 0;
};

/// The one bus object of the device (handle 0: the root device) with one more reference, or null. Threads only.
iBus* busNewBusObject(u32 deviceHandle, i32* status);
iBus* busNewBusObject(u32 deviceHandle);

/// Drops a reference and clears the pointer. The last one gives back whatever is still reserved, and so waits for the
/// observers of its DMA channels and for the second resolvers that are running, with the bus manager's lock let go:
/// they may call the module meanwhile. From an observer of one of those channels, it takes effect once that interrupt
/// has been served.
void busDeleteBusObject(iBus*& bus);

// Each function answers a null bus with kStatusInvalidObject and does nothing else. One without a status does nothing
// and gives 0 or null, but `iBus_getAndClearStatus` answers kStatusInvalidObject.
extern "C" {
iBus* busNewBusObjectForC(u32 deviceHandle);
iBus* busNewBusObjectWithStatusForC(u32 deviceHandle, i32* status);
void busDeleteBusObjectForC(iBus** bus);

void* iBus_createAddressSpace(iBus* bus, tBusWindowType type, u32 window, u32 offset, i32* status);
void iBus_destroyAddressSpace(iBus* bus, void*& space);
void iBus_flush(iBus* bus, i32* status);
void iBus_getFirmwareData(iBus* bus, u32 offset, u8* buffer, u32& size, i32* status);
void iBus_setFirmwareData(iBus* bus, u32 offset, u8* buffer, u32 size, i32* status);
u32 iBus_getU32(iBus* bus, tBusAttribute32Bit attribute, u32 index, i32* status);
std::uint64_t iBus_getU64(iBus* bus, tBusAttribute64Bit attribute, tBusWindowType type, uptr window, i32* status);
tDevEnumeratedAttributes iBus_getEnumerated(iBus* bus, tBusAttributeEnumerated attribute, u32 index, i32* status);
i32 iBus_getAndClearStatus(iBus* bus, void* space);
iBus* iBus_getMasterObject(iBus* bus);
u32 iBus_read(iBus* bus, u32 flags, void* space, u32 offset, u32 indexOffset, u32 indexValue);
u8 iBus_read8(iBus* bus, void* space, u32 offset, tBusTransferMode mode);
u16 iBus_read16(iBus* bus, void* space, u32 offset, tBusTransferMode mode);
u32 iBus_read32(iBus* bus, void* space, u32 offset, tBusTransferMode mode);
void iBus_readAndWrite(iBus* bus, tBusSequence* sequence, i32* status);
void iBus_write(iBus* bus, u32 flags, void* space, u32 offset, u32 value, u32 indexOffset, u32 indexValue, void* copy);
void iBus_write8(iBus* bus, void* space, u32 offset, u32 value, tBusTransferMode mode);
void iBus_write16(iBus* bus, void* space, u32 offset, u32 value, tBusTransferMode mode);
void iBus_write32(iBus* bus, void* space, u32 offset, u32 value, tBusTransferMode mode);
void iBus_relinquishDMAResources(iBus* bus, iDMAChannel*& channel, i32* status);
void iBus_relinquishInterruptResources(iBus* bus, void*& interrupt, i32* status);
void iBus_relinquishWindowResources(iBus* bus, u64*& window, i32* status);
iDMAChannel* iBus_reserveDMAResources0(iBus* bus, i32* status);
iDMAChannel* iBus_reserveDMAResources1(iBus* bus, u32 request, u32 channel, i32* status);
iDMAChannel* iBus_reserveDMAResources2(iBus* bus, u32 request1, u32 channel1, u32 request2, u32 channel2, u32 acceptOne,
                                       i32* status);
u64* iBus_reserveWindowResources(iBus* bus, tBusWindowType type, u32 window, u32 offset, u32 length, i32* status);

/// `second` may be null. A function that is given needs a context that is not null.
void* iBus_reserveInterruptResources(iBus* bus, u32 key, u32 line, tBusResolverFunction first, void* firstContext,
                                     tBusResolverFunction second, void* secondContext, i32* status);
void iBus_runAtomicOperation(iBus* bus, tBusAtomicFunction function, void* context, i32* status);
}
