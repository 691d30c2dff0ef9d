// A bus object's construction, demotion and destruction.
#include "bus/object/tBus.h"

#include "bus/interrupt/tDeviceInterrupt.h"
#include "bus/object/dmaRecords.h"
#include "bus/object/tBusTeardown.h"

#include <qvzor/core/tBusFlavor.h>
#include <qvzor/core/tBusManager.h>

namespace {

constexpr u32 kRestingSpaceHandles = 8;

/// A table of default records on the bus manager's heap. It is empty when the status is or becomes negative.
template <typename T>
std::span<T> newTable(u32 count, tStatus& status)
{
   if (count == 0 || status.failed()) return {};

   auto* const table = static_cast<T*>(_busAllocateZeroed(requestSize(std::uint64_t{count} * sizeof(T))));
   if (!table) return status.set(kStatusMemoryFull, std::span<T>{});

   std::uninitialized_value_construct_n(table, count);
   return {table, count};
}

template <typename T>
void freeTable(std::span<T>& table)
{
   _busFree(std::exchange(table, {}).data());
}

} // namespace

tBus::tBus(u32 deviceHandle, i32& constructionStatus) : tBusShell{deviceHandle}
{
   constructionStatus = kStatusSuccess;
   tStatus status{&constructionStatus};

   _activate(status);
   if (status.succeeded()) _createInterruptLines(status);
   if (status.succeeded()) _createDMATables(status);
   if (status.succeeded()) _chooseDefaultSpace(status);
}

void tBus::_activate(tStatus& status)
{
   _busLock = tLock::create(nullptr);
   if (!_busLock) return status.set(kStatusMemoryFull);

   // A kind of bus that nobody has registered a flavour for looks the same from here.
   _flavor = sBusManager->_createBusFlavor(this, _getDeviceHandle());
   if (!_flavor) return status.set(kStatusMemoryFull);

   _configAccessor = _flavor->createDeviceAccessor(this, kBusWindowConfig);
   _memoryAccessor = _flavor->createDeviceAccessor(this, kBusWindowMemory);
   _ioAccessor = _flavor->createDeviceAccessor(this, kBusWindowIO);

   _spaces =
      new (kMemNonPaged, status) tHandleTable<tBusAddressSpace*>{nullptr, kRestingSpaceHandles, status, kMemNonPaged};
   if (status.failed()) return;

   _activated = true;
   status.overwrite(_flavor->activateBusInterface(_configAccessor, _ioAccessor, _memoryAccessor));
}

/// A list that cannot be read counts as empty, unless memory ran out: that would leave the device without resources
/// that it has, for as long as the bus object lives.
u32 tBus::_countResources(tBusAttribute32Bit attribute, tStatus& status)
{
   tStatus reading;
   u32 const count = get(attribute, reading);
   if (reading.code() == kStatusMemoryFull) status.set(kStatusMemoryFull);
   return count;
}

void tBus::_createInterruptLines(tStatus& status)
{
   std::span<tDeviceInterrupt*> const lines =
      newTable<tDeviceInterrupt*>(_countResources(kBusAttributeInterruptCount, status), status);

   // `_lines` covers only what has been made, as atomic operations go by it.
   _lines = lines.first(0);
   for (u32 index = 0; index < lines.size(); ++index) {
      tInterruptGroup* const group = _flavor->createInterruptGroup(index);
      lines[index] = group ? new tDeviceInterrupt{this, group} : nullptr;
      if (!lines[index]) {
         tBusRegisteredBaseClass::destroy(group);
         return status.set(kStatusMemoryFull);
      }
      _lines = lines.first(index + 1);
   }
}

void tBus::_createDMATables(tStatus& status)
{
   _requests = newTable<tBusDMARequestRecord>(_countResources(kBusAttributeDMARequestCount, status), status);
   _channels = newTable<tBusDMAChannelRecord>(_countResources(kBusAttributeDMAChannelCount, status), status);

   // Made now, because a demotion has no way to fail.
   _holdings.channelShells = newTable<iDMAChannel*>(u32(_requests.size()), status).data();

   for (u32 position = 0; tBusDMARequestRecord & request : _requests) {
      request.number = get(kBusAttributeDMARequestNumber, ++position, status);
      request.lock = tDMARequestLock::open(tBusRegisteredBaseClass::kUnfiled);
      if (!request.lock) return status.set(kStatusMemoryFull);
   }

   for (u32 position = 0; tBusDMAChannelRecord & channel : _channels) {
      channel.number = get(kBusAttributeDMAChannelNumber, ++position, status);
      bool const shared = _flavor->isDMAChannelShared(channel.number);
      channel.lock = tDMAChannelLock::open(shared ? channel.number : tBusRegisteredBaseClass::kUnfiled);
      if (!channel.lock) return status.set(kStatusMemoryFull);
   }
}

void tBus::_chooseDefaultSpace(tStatus& status)
{
   tBusWindowType type = kBusWindowDefault;
   u32 window = 0;
   _flavor->getDefaultSpace(type, window);

   _defaultSpace.accessor = _accessorFor(type);
   if (!_defaultSpace.accessor) return status.set(kStatusNoDefaultSpace);

   // A window that the processor cannot reach stays the default, at its place on the bus, where the accessors refuse
   // every access; the rest of the device remains at hand.
   tStatus reach;
   _defaultSpace.start = get(kBusAttributeWindowKernelAddress, type, window, reach);
   if (reach.code() == kStatusBadOffset)
      _defaultSpace.start = get(kBusAttributeWindowBusAddress, type, window, status);
   else
      status.set(reach.code());
   _defaultSpace.end = _defaultSpace.start + get(kBusAttributeWindowSize, type, window, status);
}

tBusDemotionState tBus::_prepareForDemotion()
{
   sBusManager->_dropBusProcessData(this);
   _unmapAllMemory();
   _demoteChannels();
   return {.valid = true,
           .deviceHandle = _getDeviceHandle(),
           .referenceCount = _getReferenceCount(),
           .shared = _isShared(),
           .holdings = std::exchange(_holdings, {})};
}

tBus::~tBus() { _tearDown(); }

void tBus::_tearDown()
{
   if (_flavor) flush(nullptr);

   // Resetting a channel takes an atomic operation.
   _destroyDMATables();
   _markDefunct();
   _destroyInterruptLines();

   _unmapAllMemory();
   if (std::exchange(_activated, false)) _flavor->deactivateBusInterface(_configAccessor, _ioAccessor, _memoryAccessor);

   _destroyAddressSpaces();
   delete std::exchange(_configAccessor, nullptr);
   delete std::exchange(_memoryAccessor, nullptr);
   delete std::exchange(_ioAccessor, nullptr);
   delete std::exchange(_flavor, nullptr);
   delete std::exchange(_busLock, nullptr);
}

void tBus::_destroyDMATables()
{
   _destroyChannels();

   for (tBusDMARequestRecord const& request : _requests) tBusRegisteredBaseClass::destroy(request.lock);
   freeTable(_requests);

   for (tBusDMAChannelRecord const& channel : _channels) tBusRegisteredBaseClass::destroy(channel.lock);
   freeTable(_channels);
}

void tBus::_destroyInterruptLines()
{
   // The first line goes last: the resolvers of the others run their atomic operations through it.
   while (!_lines.empty()) {
      tBusTeardown::retire(_lines.back());
      _lines = _lines.first(_lines.size() - 1);
   }
   freeTable(_lines);
}

void tBus::_destroyAddressSpaces()
{
   if (!_spaces) return;

   for (u32 handle = _spaces->firstHandle(); handle != kNoHandle; handle = _spaces->nextHandle(handle))
      _busFree(_spaces->lookup(handle));
   delete std::exchange(_spaces, nullptr);
}
