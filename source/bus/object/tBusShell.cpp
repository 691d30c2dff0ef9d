#include <qvzor/core/tBusShell.h>

#include "bus/object/holdings.h"

#include <qvzor/dma.h>
#include <qvzor/status.h>

namespace {

/// Reports that the device has gone, and gives the empty answer.
template <typename T = void>
T defunct(i32* status)
{
   tStatus{status}.set(kStatusDefunct);
   return T();
}

template <typename tRecord>
void freeHoldings(tRecord* list)
{
   while (list) _busFree(std::exchange(list, list->next));
}

} // namespace

tBusShell::~tBusShell()
{
   for (u32 index = 0; index < _holdings.channelShellCount; ++index) delete _holdings.channelShells[index];
   _busFree(_holdings.channelShells);
   freeHoldings(_holdings.windows);
   freeHoldings(_holdings.memoryReferences);
}

void tBusShell::_inherit(tBusDemotionState const& state)
{
   _deviceHandle = state.deviceHandle;
   _referenceCount = state.referenceCount;
   _shared = state.shared;
   _holdings = state.holdings;

   // Another bus object, asked to copy from one of these, learns from its owner that it is dead.
   for (tBusMappedMemory* memory = _holdings.memoryReferences; memory; memory = memory->next) memory->handle.bus = this;
}

tBusDemotionState tBusShell::_prepareForDemotion() { return {}; }
void tBusShell::_drainCalls() {}
void tBusShell::_resetHeldChannels() {}
void* tBusShell::_channelInterruptOfCaller() { return nullptr; }
iBus* tBusShell::getMasterObject() { return nullptr; }

// Giving back succeeds, so that a driver's ordinary clean-up works.

void tBusShell::destroyAddressSpace(void*& space) { space = nullptr; }
void tBusShell::relinquishDMAResources(iDMAChannel*& channel, i32*) { channel = nullptr; }
void tBusShell::relinquishInterruptResources(void*& interrupt, i32*) { interrupt = nullptr; }
void tBusShell::relinquishWindowResources(u64*& window, i32*) { window = nullptr; }

// Accesses do nothing, and every space's status says why.

i32 tBusShell::getAndClearStatus(void*) { return kStatusDefunct; }
u8 tBusShell::read8(void*, u32, tBusTransferMode) { return 0; }
u8 tBusShell::read8(void*, u64, tBusTransferMode) { return 0; }
u16 tBusShell::read16(void*, u32, tBusTransferMode) { return 0; }
u16 tBusShell::read16(void*, u64, tBusTransferMode) { return 0; }
u32 tBusShell::read(u32, void*, u32, u32, u32) { return 0; }
u32 tBusShell::read32(void*, u32, tBusTransferMode) { return 0; }
u32 tBusShell::read32(void*, u64, tBusTransferMode) { return 0; }
u64 tBusShell::read64(void*, u64, tBusTransferMode) { return 0; }
void tBusShell::write(u32, void*, u32, u32, u32, u32, void*) {}
void tBusShell::write8(void*, u32, u32, tBusTransferMode) {}
void tBusShell::write8(void*, u64, u32, tBusTransferMode) {}
void tBusShell::write16(void*, u32, u32, tBusTransferMode) {}
void tBusShell::write16(void*, u64, u32, tBusTransferMode) {}
void tBusShell::write32(void*, u32, u32, tBusTransferMode) {}
void tBusShell::write32(void*, u64, u32, tBusTransferMode) {}
void tBusShell::write64(void*, u64, u64, tBusTransferMode) {}

// The rest fails.

void tBusShell::flush(i32* status) { defunct(status); }
void tBusShell::get(u32, u8*, u32&, i32* status) { defunct(status); }
void tBusShell::readAndWrite(tBusSequence*, i32* status) { defunct(status); }
void tBusShell::runAtomicOperation(iBusAtomicOperation&, i32* status) { defunct(status); }
u32 tBusShell::get(tBusAttribute32Bit, i32* status) { return defunct<u32>(status); }
u32 tBusShell::get(tBusAttribute32Bit, u32, i32* status) { return defunct<u32>(status); }
u64 tBusShell::get(tBusAttribute64Bit, tBusWindowType, uptr, i32* status) { return defunct<u64>(status); }
void* tBusShell::createAddressSpace(tBusWindowType, u32, u32, i32* status) { return defunct<void*>(status); }
void* tBusShell::createAddressSpace(tBusWindowType, u32, u64, i32* status) { return defunct<void*>(status); }
u64* tBusShell::reserveWindowResources(tBusWindowType, u32, u64, u64, i32* status) { return defunct<u64*>(status); }
iDMAChannel* tBusShell::reserveDMAResources(i32* status) { return defunct<iDMAChannel*>(status); }
iDMAChannel* tBusShell::reserveDMAResources(u32, u32, i32* status) { return defunct<iDMAChannel*>(status); }
void tBusShell::_get(u32, u32&, void*, i32* status) { defunct(status); }
void tBusShell::_set(u32, u32, void*, i32* status) { defunct(status); }
void tBusShell::unmapMemory(tBusMemoryReference*&, i32* status) { defunct(status); }

void* tBusShell::reserveInterruptResources(u32, u32, iBusInterruptResolver&, i32* status)
{
   return defunct<void*>(status);
}

void* tBusShell::reserveInterruptResources(u32, u32, iBusInterruptResolver&, iBusInterruptResolver&, i32* status)
{
   return defunct<void*>(status);
}

iDMAChannel* tBusShell::reserveDMAResources(u32, u32, u32, u32, u32, i32* status)
{
   return defunct<iDMAChannel*>(status);
}

void tBusShell::copyMemory(tBusMemoryReference const*, u64, tBusMemoryReference const*, u64, u32 const*, u32,
                           i32* status)
{
   defunct(status);
}

void tBusShell::translateAddress(tBusMemoryReference const*, u64, u64, u32& pieceCount, tBusMemoryTranslation*,
                                 i32* status)
{
   pieceCount = 0;
   defunct(status);
}

tBusMemoryReference* tBusShell::mapMemory(u32, u32, tSSVector<tDevAddress> const&, i32* status)
{
   return defunct<tBusMemoryReference*>(status);
}

void* tBusShell::reserveInterruptResources(u32, u32, tBusResolverFunction, void*, tBusResolverFunction, void*,
                                           i32* status)
{
   return defunct<void*>(status);
}

u64* tBusShell::_reserveWindowResources(u32, u32, tBusWindowType, u32, u64, u64, i32* status)
{
   return defunct<u64*>(status);
}

tDevEnumeratedAttributes tBusShell::get(tBusAttributeEnumerated, u32, i32* status)
{
   defunct(status);
   return kCodeUnknown;
}
