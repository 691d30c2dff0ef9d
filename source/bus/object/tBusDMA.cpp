// A bus object's DMA reservations.
#include "bus/object/dmaRecords.h"
#include "bus/object/tReservationLock.h"

#include <qvzor/core/tBusFlavor.h>
#include <qvzor/core/tDMAChannelShell.h>
#include <qvzor/deviceTree.h>

#include <array>

namespace {

constexpr u32 kAcceptOne = 1;

template <typename tRecord>
tRecord* withNumber(std::span<tRecord> table, u32 number)
{
   auto const found = std::ranges::find(table, number, &tRecord::number);
   return found == table.end() ? nullptr : &*found;
}

/// Every channel that a flavour makes is one.
tDMAChannel& implementationOf(iDMAChannel* channel) { return *static_cast<tDMAChannel*>(channel); }

/// Runs `step` with a status of its own, so that it is done whatever has failed before. Returns what it reported.
template <typename tStep>
i32 regardless(tStatus& status, tStep step)
{
   tStatus own;
   step(own);
   status.set(own.code());
   return own.code();
}

} // namespace

/// The channel objects behind what a driver was handed: the combined object, and the channels of its pair.
struct tBus::tChannelParts {
   std::array<tDMAChannel*, 3> parts{};
   u32 count = 0;
};

bool tBus::_isInTree() const
{
   return iDeviceTree::getDeviceTree()->retrieveDeviceObject(_getDeviceHandle(), nullptr) != nullptr;
}

/// Goes by the numbers, so that one which the device lists twice still has only one lock.
iDMAChannel* tBus::_reserveChannel(u32 requestNumber, u32 channelNumber)
{
   tBusDMARequestRecord* const request = withNumber(_requests, requestNumber);
   tBusDMAChannelRecord* const channel = withNumber(_channels, channelNumber);
   if (!request || !channel || !_isInTree()) return nullptr;
   if (request->lock->isOwned() || channel->lock->isOwned()) return nullptr;

   if (request->madeFor != channel) _flavor->destroyDMAChannel(std::exchange(request->channel, nullptr));
   if (!request->channel) request->channel = _flavor->createDMAChannel(requestNumber, channelNumber);
   if (!request->channel) return nullptr;

   request->madeFor = channel;
   request->lock->acquire(this);
   channel->lock->acquire(this);

   tStatus ignored;
   implementationOf(request->channel)._acquire(ignored);
   return request->channel;
}

iDMAChannel* tBus::_reserveAnyChannel(u32 requestNumber)
{
   for (tBusDMAChannelRecord const& channel : _channels)
      if (iDMAChannel* const reserved = _reserveChannel(requestNumber, channel.number)) return reserved;
   return nullptr;
}

iDMAChannel* tBus::reserveDMAResources(i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return nullptr;

   tReservationLock held{*this};
   for (tBusDMARequestRecord const& request : _requests)
      if (iDMAChannel* const reserved = _reserveAnyChannel(request.number)) return reserved;
   return status.set(kStatusNotPresent, nullptr);
}

iDMAChannel* tBus::reserveDMAResources(u32 request, u32 channel, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return nullptr;
   if (request == kBusAnyDMARequest && channel == kBusAnyDMAChannel) return reserveDMAResources(status);

   tReservationLock held{*this};
   iDMAChannel* const reserved =
      channel == kBusAnyDMAChannel ? _reserveAnyChannel(request) : _reserveChannel(request, channel);
   return reserved ? reserved : status.set(kStatusNotPresent, nullptr);
}

iDMAChannel* tBus::reserveDMAResources(u32 request1, u32 channel1, u32 request2, u32 channel2, u32 acceptOne,
                                       i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return nullptr;

   tReservationLock held{*this};
   iDMAChannel* const first = reserveDMAResources(request1, channel1, nullptr);
   iDMAChannel* second = reserveDMAResources(request2, channel2, nullptr);

   if (first && second) {
      if (iDMAChannel* const combined = _flavor->createDMAChannel(first, second)) {
         for (tBusDMARequestRecord& request : _requests)
            if (request.channel == first || request.channel == second) request.combined = combined;
         return combined;
      }
      relinquishDMAResources(second, nullptr);
   }

   iDMAChannel* only = first ? first : second;
   if (only && acceptOne == kAcceptOne) return status.set(kWarningOneChannelOnly, only);

   relinquishDMAResources(only, nullptr);
   return status.set(kStatusNotPresent, nullptr);
}

void tBus::relinquishDMAResources(iDMAChannel*& channel, i32* callerStatus)
{
   if (!channel) return;

   tStatus status{callerStatus};
   if (_requests.empty()) return status.set(kWarningNoResources);

   // The reset waits for the channel's observers, which may want the locks, so it is made without them. The
   // reservation keeps the channel meanwhile.
   tChannelParts parts;
   {
      tReservationLock held{*this};
      if (std::ranges::find(_requests, channel, &tBusDMARequestRecord::handedOut) == _requests.end())
         return status.set(kStatusUnknownHandle);
      parts = _partsOf(channel);
   }
   if (!_reset(parts, status)) return;

   tReservationLock held{*this};
   _endReservation(channel, status);
   if (!_keeperOf(channel)) _flavor->destroyDMAChannel(channel);
   channel = nullptr;
}

/// The request that keeps this channel object; null for a combined channel that is an object of its own.
tBusDMARequestRecord* tBus::_keeperOf(iDMAChannel const* channel)
{
   auto const found = std::ranges::find(_requests, channel, &tBusDMARequestRecord::channel);
   return found == _requests.end() ? nullptr : &*found;
}

/// Visits each channel object behind what a driver was handed, once.
template <typename tVisit>
void tBus::_forEachPart(iDMAChannel* handedOut, tVisit visit)
{
   if (!_keeperOf(handedOut)) visit(implementationOf(handedOut));
   for (tBusDMARequestRecord const& request : _requests)
      if (request.handedOut() == handedOut) visit(implementationOf(request.channel));
}

auto tBus::_partsOf(iDMAChannel* handedOut) -> tChannelParts
{
   tChannelParts found;
   _forEachPart(handedOut, [&](tDMAChannel& part) {
      if (found.count < found.parts.size()) found.parts[found.count++] = &part;
   });
   return found;
}

/// False when a channel refuses, as it does inside its own observers. It may then still be running.
bool tBus::_reset(tChannelParts const& parts, tStatus& status)
{
   bool refused = false;
   for (tDMAChannel* const part : std::span{parts.parts}.first(parts.count))
      refused |= regardless(status, [&](i32* own) { part->control(kDMAReset, own); }) == kStatusTransferInProgress;
   return !refused;
}

void tBus::_endReservation(iDMAChannel* handedOut, tStatus& status)
{
   _forEachPart(handedOut, [&](tDMAChannel& part) { regardless(status, [&](i32* own) { part._release(own); }); });

   for (tBusDMARequestRecord& request : _requests) {
      if (request.handedOut() != handedOut) continue;

      request.combined = nullptr;
      request.lock->release(this);
      request.madeFor->lock->release(this);
   }
}

/// Ends every reservation, and gives what each driver holds to `dispose`, with no record left pointing at it.
template <typename tDispose>
void tBus::_recallChannels(tDispose dispose)
{
   if (_requests.empty()) return;

   tReservationLock held{*this};
   for (tBusDMARequestRecord const& request : _requests) {
      iDMAChannel* const handedOut = request.handedOut();
      if (!handedOut) continue;

      tStatus ignored;
      _reset(_partsOf(handedOut), ignored);
      _endReservation(handedOut, ignored);
      if (tBusDMARequestRecord* const keeper = _keeperOf(handedOut)) keeper->channel = nullptr;
      dispose(handedOut);
   }
}

void* tBus::_channelInterruptOfCaller()
{
   tScopedLock held{sBusManager->_getLock(), kUntilHeld};
   void* interrupt = nullptr;
   for (tBusDMARequestRecord const& request : _requests) {
      if (iDMAChannel* const handedOut = request.handedOut())
         _forEachPart(handedOut,
                      [&](tDMAChannel const& part) { interrupt = interrupt ? interrupt : part._interruptOfCaller(); });
   }
   return interrupt;
}

/// One request at a time, as each reset lets go of the lock. A combined channel is reset once for each of its pair.
void tBus::_resetHeldChannels()
{
   for (u32 index = 0; index < _requests.size(); ++index) {
      tChannelParts parts;
      {
         tReservationLock held{*this};
         if (iDMAChannel* const handedOut = _requests[index].handedOut()) parts = _partsOf(handedOut);
      }
      tStatus ignored;
      _reset(parts, ignored);
   }
}

void tBus::_demoteChannels()
{
   _recallChannels([this](iDMAChannel* channel) {
      channel->~iDMAChannel();

      // A shell that ran out of memory still gives its one answer.
      tStatus ignored;
      _holdings.channelShells[_holdings.channelShellCount++] = ::new (channel) tDMAChannelShell{this, ignored};
   });
}

void tBus::_destroyChannels()
{
   _recallChannels([this](iDMAChannel* channel) { _flavor->destroyDMAChannel(channel); });
   for (tBusDMARequestRecord& request : _requests) _flavor->destroyDMAChannel(std::exchange(request.channel, nullptr));
}
