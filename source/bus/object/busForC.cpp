// The plain-function forms of the bus objects.
#include "util/isUsable.h"

#include <qvzor/core/tBusShell.h>
#include <qvzor/status.h>

namespace {

// Lets a plain function and its context serve where a bus object expects an `iBusAtomicOperation`.
// It owns neither pointer, so the context must stay valid until the operation has run.
class tBusAtomicOperationForC final : public iBusAtomicOperation {
public:
   tBusAtomicOperationForC(tBusAtomicFunction function, void* context) : _function{function}, _context{context} {}

   i32 operateAtomically() override { return _function(_context); }

private:
   tBusAtomicFunction const _function;
   void* const _context;
};

} // namespace

// A handle that already has a bus object yields that object with one more reference, so each
// successful call needs a deletion of its own. This form answers a failure with null alone; the
// next one also takes a status for the reason.
iBus* busNewBusObjectForC(u32 deviceHandle) { return busNewBusObject(deviceHandle); }
iBus* busNewBusObjectWithStatusForC(u32 deviceHandle, i32* status) { return busNewBusObject(deviceHandle, status); }
// Takes the address of the caller's pointer because the deletion clears that pointer while giving
// up one reference. A null address and a null pointer behind it are both ignored.
void busDeleteBusObjectForC(iBus** bus)
{
   if (bus) busDeleteBusObject(*bus);
}

void iBus_destroyAddressSpace(iBus* bus, void*& space)
{
   if (bus) bus->destroyAddressSpace(space);
}

// With no status argument to report through, a null bus is told by the returned code itself.
i32 iBus_getAndClearStatus(iBus* bus, void* space)
{
   return bus ? bus->getAndClearStatus(space) : kStatusInvalidObject;
}

iBus* iBus_getMasterObject(iBus* bus) { return bus ? bus->getMasterObject() : nullptr; }

// A null bus reads as 0 at each width, which the caller cannot tell from a 0 that was really read.
u8 iBus_read8(iBus* bus, void* space, u32 offset, tBusTransferMode mode)
{
   return bus ? bus->read8(space, offset, mode) : 0;
}

u16 iBus_read16(iBus* bus, void* space, u32 offset, tBusTransferMode mode)
{
   return bus ? bus->read16(space, offset, mode) : 0;
}

u32 iBus_read32(iBus* bus, void* space, u32 offset, tBusTransferMode mode)
{
   return bus ? bus->read32(space, offset, mode) : 0;
}

// Functions with a status let `isUsable` judge bus and status before the bus is dereferenced. If
// it refuses, the bus is left alone and a function with a result returns null or zero.
void iBus_flush(iBus* bus, i32* status)
{
   if (isUsable(bus, status)) bus->flush(status);
}

void iBus_readAndWrite(iBus* bus, tBusSequence* sequence, i32* status)
{
   if (isUsable(bus, status)) bus->readAndWrite(sequence, status);
}

// The digit keeps the overloads of `reserveDMAResources` apart under plain function names: 0 names
// no request, 1 takes one pair of request and channel, 2 takes two pairs.
iDMAChannel* iBus_reserveDMAResources0(iBus* bus, i32* status)
{
   return isUsable(bus, status) ? bus->reserveDMAResources(status) : nullptr;
}

void* iBus_createAddressSpace(iBus* bus, tBusWindowType type, u32 window, u32 offset, i32* status)
{
   return isUsable(bus, status) ? bus->createAddressSpace(type, window, offset, status) : nullptr;
}

void iBus_getFirmwareData(iBus* bus, u32 offset, u8* buffer, u32& size, i32* status)
{
   if (isUsable(bus, status)) bus->get(offset, buffer, size, status);
}

u32 iBus_getU32(iBus* bus, tBusAttribute32Bit attribute, u32 index, i32* status)
{
   return isUsable(bus, status) ? bus->get(attribute, index, status) : 0;
}

std::uint64_t iBus_getU64(iBus* bus, tBusAttribute64Bit attribute, tBusWindowType type, uptr window, i32* status)
{
   // The 64-bit attributes come back in a wrapper type, which `value()` unpacks into the plain
   // integer returned here.
   return isUsable(bus, status) ? bus->get(attribute, type, window, status).value() : 0;
}

tDevEnumeratedAttributes iBus_getEnumerated(iBus* bus, tBusAttributeEnumerated attribute, u32 index, i32* status)
{
   return isUsable(bus, status) ? bus->get(attribute, index, status) : tDevEnumeratedAttributes{};
}

u32 iBus_read(iBus* bus, u32 flags, void* space, u32 offset, u32 indexOffset, u32 indexValue)
{
   return bus ? bus->read(flags, space, offset, indexOffset, indexValue) : 0;
}

void iBus_write(iBus* bus, u32 flags, void* space, u32 offset, u32 value, u32 indexOffset, u32 indexValue, void* copy)
{
   if (bus) bus->write(flags, space, offset, value, indexOffset, indexValue, copy);
}

// The value is handed on as 32 bits whatever the access width. On a null bus the write is dropped
// and the caller is not told.
void iBus_write8(iBus* bus, void* space, u32 offset, u32 value, tBusTransferMode mode)
{
   if (bus) bus->write8(space, offset, value, mode);
}

void iBus_write16(iBus* bus, void* space, u32 offset, u32 value, tBusTransferMode mode)
{
   if (bus) bus->write16(space, offset, value, mode);
}

void iBus_write32(iBus* bus, void* space, u32 offset, u32 value, tBusTransferMode mode)
{
   if (bus) bus->write32(space, offset, value, mode);
}

void iBus_relinquishDMAResources(iBus* bus, iDMAChannel*& channel, i32* status)
{
   if (isUsable(bus, status)) bus->relinquishDMAResources(channel, status);
}

void iBus_relinquishInterruptResources(iBus* bus, void*& interrupt, i32* status)
{
   if (isUsable(bus, status)) bus->relinquishInterruptResources(interrupt, status);
}

void iBus_relinquishWindowResources(iBus* bus, u64*& window, i32* status)
{
   if (isUsable(bus, status)) bus->relinquishWindowResources(window, status);
}

iDMAChannel* iBus_reserveDMAResources1(iBus* bus, u32 request, u32 channel, i32* status)
{
   return isUsable(bus, status) ? bus->reserveDMAResources(request, channel, status) : nullptr;
}

iDMAChannel* iBus_reserveDMAResources2(iBus* bus, u32 request1, u32 channel1, u32 request2, u32 channel2, u32 acceptOne,
                                       i32* status)
{
   if (!isUsable(bus, status)) return nullptr;
   return bus->reserveDMAResources(request1, channel1, request2, channel2, acceptOne, status);
}

u64* iBus_reserveWindowResources(iBus* bus, tBusWindowType type, u32 window, u32 offset, u32 length, i32* status)
{
   return isUsable(bus, status) ? bus->reserveWindowResources(type, window, offset, length, status) : nullptr;
}

void* iBus_reserveInterruptResources(iBus* bus, u32 key, u32 line, tBusResolverFunction first, void* firstContext,
                                     tBusResolverFunction second, void* secondContext, i32* status)
{
   if (!isUsable(bus, status)) return nullptr;
   // The shell's own form takes the resolvers as plain functions with their contexts, so no
   // adapter object is needed here, unlike for atomic operations.
   return tBusShell::from(bus)->reserveInterruptResources(key, line, first, firstContext, second, secondContext,
                                                          status);
}

void iBus_setFirmwareData(iBus* bus, u32 offset, u8* buffer, u32 size, i32* status)
{
   if (!isUsable(bus, status)) return;
   // The request travels as one record that points to the caller's buffer. Writing 16 bytes at
   // offset 64 gives {64, buffer, 16}, and `sizeof write` is the size of that record, not the 16.
   tBusFirmwareWrite write{offset, buffer, size};
   bus->_set(kBusKeyFirmwareWrite, sizeof write, &write, status);
}

void iBus_runAtomicOperation(iBus* bus, tBusAtomicFunction function, void* context, i32* callerStatus)
{
   tStatus status{callerStatus};
   // A null function has to be refused here, as the adapter calls it unchecked.
   if (!bus || !function) status.set(kStatusInvalidObject);
   if (status.failed()) return;

   // The adapter lives on this stack frame, so the operation must be over by the time
   // `runAtomicOperation` returns.
   tBusAtomicOperationForC operation{function, context};
   bus->runAtomicOperation(operation, status);
}
