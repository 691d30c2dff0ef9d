#include "bus/object/tBusWrapper.h"

#include <qvzor/core/tBusManager.h>
#include <qvzor/thread.h>

namespace {

constexpr u32 kDrainPollMs = 10;

} // namespace

/// The target of one call, which stays counted until the end of the full expression.
class tBusWrapper::tCall {
public:
   /// Calls that can only reach the shell are not counted, or a busy driver could keep a demotion waiting.
   explicit tCall(tBusWrapper& wrapper) : _wrapper{wrapper}, _counted{wrapper._target != &wrapper._shell}
   {
      if (_counted) ++_wrapper._callsInFlight;
   }

   ~tCall()
   {
      if (_counted) --_wrapper._callsInFlight;
   }

   tCall(tCall const&) = delete;
   tCall& operator=(tCall const&) = delete;

   /// Read after the count went up: a demotion that this misses will see the count.
   tBusShell* operator->() const { return _wrapper._target; }

private:
   tBusWrapper& _wrapper;
   bool const _counted;
};

tBusWrapper::tCall tBusWrapper::_call() { return tCall{*this}; }

tBusWrapper::tBusWrapper(u32 deviceHandle, tBusShell* wrapped)
   : tBusShell{deviceHandle}, _wrapped{wrapped}, _target{wrapped}, _shell{deviceHandle}
{}

tBusWrapper::~tBusWrapper() { busDeleteBusObject(_wrapped); }

void tBusWrapper::_drainCalls()
{
   _target = &_shell;

   // No limit: the device is freed next, and a call still inside would go down with it.
   while (_callsInFlight != 0) tThreadUtility::sleep(kDrainPollMs);
}

/// Those of the wrapped object, also once calls go to the shell.
void tBusWrapper::_resetHeldChannels()
{
   if (_wrapped) from(_wrapped)->_resetHeldChannels();
}

void* tBusWrapper::_channelInterruptOfCaller()
{
   return _wrapped ? from(_wrapped)->_channelInterruptOfCaller() : nullptr;
}

tBusDemotionState tBusWrapper::_prepareForDemotion()
{
   if (!_wrapped) return {};

   _drainCalls();
   _shell._inherit(from(_wrapped)->_prepareForDemotion());
   busDeleteBusObject(_wrapped);
   sBusManager->_unregisterBusObject(_getDeviceHandle(), this, nullptr);
   return {};
}

iBus* tBusWrapper::getMasterObject() { return this; }

void tBusWrapper::destroyAddressSpace(void*& space) { _call()->destroyAddressSpace(space); }
void tBusWrapper::flush(i32* status) { _call()->flush(status); }
void tBusWrapper::get(u32 offset, u8* buffer, u32& size, i32* status) { _call()->get(offset, buffer, size, status); }
void tBusWrapper::readAndWrite(tBusSequence* sequence, i32* status) { _call()->readAndWrite(sequence, status); }
u8 tBusWrapper::read8(void* space, u32 offset, tBusTransferMode mode) { return _call()->read8(space, offset, mode); }
u8 tBusWrapper::read8(void* space, u64 offset, tBusTransferMode mode) { return _call()->read8(space, offset, mode); }
u16 tBusWrapper::read16(void* space, u32 offset, tBusTransferMode mode) { return _call()->read16(space, offset, mode); }
u16 tBusWrapper::read16(void* space, u64 offset, tBusTransferMode mode) { return _call()->read16(space, offset, mode); }
u32 tBusWrapper::get(tBusAttribute32Bit attribute, i32* status) { return _call()->get(attribute, status); }
u32 tBusWrapper::read32(void* space, u32 offset, tBusTransferMode mode) { return _call()->read32(space, offset, mode); }
u32 tBusWrapper::read32(void* space, u64 offset, tBusTransferMode mode) { return _call()->read32(space, offset, mode); }
u64 tBusWrapper::read64(void* space, u64 offset, tBusTransferMode mode) { return _call()->read64(space, offset, mode); }
i32 tBusWrapper::getAndClearStatus(void* space) { return _call()->getAndClearStatus(space); }
iDMAChannel* tBusWrapper::reserveDMAResources(i32* status) { return _call()->reserveDMAResources(status); }
void tBusWrapper::_get(u32 key, u32& size, void* data, i32* status) { _call()->_get(key, size, data, status); }
void tBusWrapper::_set(u32 key, u32 size, void* data, i32* status) { _call()->_set(key, size, data, status); }
void tBusWrapper::unmapMemory(tBusMemoryReference*& reference, i32* status) { _call()->unmapMemory(reference, status); }

void tBusWrapper::relinquishDMAResources(iDMAChannel*& channel, i32* status)
{
   _call()->relinquishDMAResources(channel, status);
}

void tBusWrapper::relinquishInterruptResources(void*& interrupt, i32* status)
{
   _call()->relinquishInterruptResources(interrupt, status);
}

void tBusWrapper::relinquishWindowResources(u64*& window, i32* status)
{
   _call()->relinquishWindowResources(window, status);
}

void tBusWrapper::runAtomicOperation(iBusAtomicOperation& operation, i32* status)
{
   _call()->runAtomicOperation(operation, status);
}

void tBusWrapper::write(u32 flags, void* space, u32 offset, u32 value, u32 indexOffset, u32 indexValue, void* copy)
{
   _call()->write(flags, space, offset, value, indexOffset, indexValue, copy);
}

void tBusWrapper::write8(void* space, u32 offset, u32 value, tBusTransferMode mode)
{
   _call()->write8(space, offset, value, mode);
}

void tBusWrapper::write8(void* space, u64 offset, u32 value, tBusTransferMode mode)
{
   _call()->write8(space, offset, value, mode);
}

void tBusWrapper::write16(void* space, u32 offset, u32 value, tBusTransferMode mode)
{
   _call()->write16(space, offset, value, mode);
}

void tBusWrapper::write16(void* space, u64 offset, u32 value, tBusTransferMode mode)
{
   _call()->write16(space, offset, value, mode);
}

void tBusWrapper::write32(void* space, u32 offset, u32 value, tBusTransferMode mode)
{
   _call()->write32(space, offset, value, mode);
}

void tBusWrapper::write32(void* space, u64 offset, u32 value, tBusTransferMode mode)
{
   _call()->write32(space, offset, value, mode);
}

void tBusWrapper::write64(void* space, u64 offset, u64 value, tBusTransferMode mode)
{
   _call()->write64(space, offset, value, mode);
}

u32 tBusWrapper::get(tBusAttribute32Bit attribute, u32 index, i32* status)
{
   return _call()->get(attribute, index, status);
}

u32 tBusWrapper::read(u32 flags, void* space, u32 offset, u32 indexOffset, u32 indexValue)
{
   return _call()->read(flags, space, offset, indexOffset, indexValue);
}

u64 tBusWrapper::get(tBusAttribute64Bit attribute, tBusWindowType type, uptr window, i32* status)
{
   return _call()->get(attribute, type, window, status);
}

tDevEnumeratedAttributes tBusWrapper::get(tBusAttributeEnumerated attribute, u32 index, i32* status)
{
   return _call()->get(attribute, index, status);
}

void* tBusWrapper::createAddressSpace(tBusWindowType type, u32 window, u32 offset, i32* status)
{
   return _call()->createAddressSpace(type, window, offset, status);
}

void* tBusWrapper::createAddressSpace(tBusWindowType type, u32 window, u64 offset, i32* status)
{
   return _call()->createAddressSpace(type, window, offset, status);
}

u64* tBusWrapper::reserveWindowResources(tBusWindowType type, u32 window, u64 offset, u64 length, i32* status)
{
   return _call()->reserveWindowResources(type, window, offset, length, status);
}

void* tBusWrapper::reserveInterruptResources(u32 key, u32 line, iBusInterruptResolver& first, i32* status)
{
   return _call()->reserveInterruptResources(key, line, first, status);
}

void* tBusWrapper::reserveInterruptResources(u32 key, u32 line, iBusInterruptResolver& first,
                                             iBusInterruptResolver& second, i32* status)
{
   return _call()->reserveInterruptResources(key, line, first, second, status);
}

iDMAChannel* tBusWrapper::reserveDMAResources(u32 request, u32 channel, i32* status)
{
   return _call()->reserveDMAResources(request, channel, status);
}

iDMAChannel* tBusWrapper::reserveDMAResources(u32 request1, u32 channel1, u32 request2, u32 channel2, u32 acceptOne,
                                              i32* status)
{
   return _call()->reserveDMAResources(request1, channel1, request2, channel2, acceptOne, status);
}

void tBusWrapper::copyMemory(tBusMemoryReference const* source, u64 sourceOffset,
                             tBusMemoryReference const* destination, u64 destinationOffset, u32 const* chunks,
                             u32 repeatCount, i32* status)
{
   _call()->copyMemory(source, sourceOffset, destination, destinationOffset, chunks, repeatCount, status);
}

void tBusWrapper::translateAddress(tBusMemoryReference const* reference, u64 offset, u64 length, u32& pieceCount,
                                   tBusMemoryTranslation* translation, i32* status)
{
   _call()->translateAddress(reference, offset, length, pieceCount, translation, status);
}

tBusMemoryReference* tBusWrapper::mapMemory(u32 process, u32 kernel, tSSVector<tDevAddress> const& ranges, i32* status)
{
   return _call()->mapMemory(process, kernel, ranges, status);
}

void* tBusWrapper::reserveInterruptResources(u32 key, u32 line, tBusResolverFunction first, void* firstContext,
                                             tBusResolverFunction second, void* secondContext, i32* status)
{
   return _call()->reserveInterruptResources(key, line, first, firstContext, second, secondContext, status);
}

u64* tBusWrapper::_reserveWindowResources(u32 process, u32 kernel, tBusWindowType type, u32 window, u64 offset,
                                          u64 length, i32* status)
{
   return _call()->_reserveWindowResources(process, kernel, type, window, offset, length, status);
}
