// The events that tell a family channel how far a transfer has come: their places in the list, and the registers of
// the device through which the ELC and the DAR report theirs.
#include <qvzor/core/tZANTFamilyChannel.h>

#include "bus/flavor/tBusFlavorPCI.h"
#include "bus/object/tBus.h"
#include "bus/tAtomicCall.h"
#include "pimm/osMemory.h"
#include "util/tField.h"

namespace {

/// In the format word of an event's register.
constexpr tField kAccessWidth{.shift = 0, .bits = 2};
enum tAccessWidth : u32 { kNoAccess, kAccess8, kAccess16, kAccess32 };

/// Tells the chip that a self-configuration address is in RAM and not an offset in the ROM.
constexpr u32 kSelfConfigInRAM = 0x2;

tBusFlavorPCI const& flavorOf(iBus* bus)
{
   return *static_cast<tBusFlavorPCI*>(static_cast<tBus*>(bus)->_getBusFlavor());
}

} // namespace

void tZANTFamilyChannel::_getAndStoreELCdata(u32 request, i32* status)
{
   if (tStatus{status}.failed()) return;

   auto const word = [&](tELCWord index) { return flavorOf(_bus)._getELCWord(request, index); };
   _elc = {.statusOffset = word(kELCStatusOffset),
           .statusWidth = kAccessWidth.of(word(kELCStatusFormat)),
           .clearOffset = word(kELCClearOffset),
           .clearWidth = kAccessWidth.of(word(kELCClearFormat)),
           .eventBits = word(kELCEventBits),
           .errorBits = word(kELCErrorBits),
           .clearValue = word(kELCClearEventBits) | word(kELCClearErrorBits)};
   _selfConfigAddress = _selfConfigAddressInROM = word(kELCBlockOffset);
   _elcBlock = flavorOf(_bus)._getELCPointer(request);
   _hasELC = _selfConfigAddress != kNoELCBlock;
}

void tZANTFamilyChannel::_getAndStoreDARData(i32* status)
{
   u32 const channel = _get(kDMAAttrChannelNumber, status);
   if (tStatus{status}.failed()) return;

   auto const word = [&](tDARWord index) { return flavorOf(_bus)._getDARWord(channel, index); };
   _dar = {.statusOffset = word(kDARStatusOffset),
           .statusWidth = kAccessWidth.of(word(kDARStatusFormat)),
           .clearOffset = word(kDARClearOffset),
           .clearWidth = kAccessWidth.of(word(kDARClearFormat)),
           .eventBits = word(kDAREventBits),
           .clearValue = word(kDARClearBits)};
}

u32 tZANTFamilyChannel::_readEventStatus(tDeviceEvent const& event)
{
   switch (event.statusWidth) {
   case kAccess8: return _bus->read8(_defaultSpace, event.statusOffset, kBusTransferRegisterRead);
   case kAccess16: return _bus->read16(_defaultSpace, event.statusOffset, kBusTransferRegisterRead);
   case kAccess32: return _bus->read32(_defaultSpace, event.statusOffset, kBusTransferRegisterRead);
   default: return 0;
   }
}

void tZANTFamilyChannel::_clearEvent(tDeviceEvent const& event)
{
   switch (event.clearWidth) {
   case kAccess8: return _bus->write8(_defaultSpace, event.clearOffset, event.clearValue, kBusTransferRegisterWrite);
   case kAccess16: return _bus->write16(_defaultSpace, event.clearOffset, event.clearValue, kBusTransferRegisterWrite);
   case kAccess32: return _bus->write32(_defaultSpace, event.clearOffset, event.clearValue, kBusTransferRegisterWrite);
   }
}

void tZANTFamilyChannel::_clearELCInterrupt() { _clearEvent(_elc); }
void tZANTFamilyChannel::_clearDARInterrupt() { _clearEvent(_dar); }

void tZANTFamilyChannel::_cacheSelfConfigMacros(tDMAAttrVal cache, i32* callerStatus)
{
   if (cache == kDMAFalse) _selfConfigAddress = _selfConfigAddressInROM;
   if (cache != kDMATrue || !_hasELC) return;

   tStatus status{callerStatus};
   u32 address = 0;
   status.set(_osGetDMAPhysicalAddress(_elcBlock, kMemOriginPageLocked, 0, &address));
   if (status.succeeded()) _selfConfigAddress = address | kSelfConfigInRAM;
}

void tZANTFamilyChannel::_addLinkEvent(u64 sample, i32* status) { _placeEvents(sample, 0, status); }

void tZANTFamilyChannel::_addLinkEventEveryN(u32 everyN, u32 phase, i32* status)
{
   _placeEvents(std::uint64_t{everyN} + phase, everyN, status);
}

/// Places the first event, and unless `everyN` is 0 more of them up to the end of the list.
void tZANTFamilyChannel::_placeEvents(u64 firstSample, u32 everyN, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;
   if (_currentList->isEmpty()) return status.set(_clientSetLinkAddress ? kStatusSuccess : kStatusNotPossible);

   // Even a placement that fails half way has changed the list.
   _restoreList();
   _needsBuild = true;

   // A whole number of laps ends at the end of the buffer, not at its start.
   u32 const firstOffset = _bufferOffsetOf(firstSample, status);
   u32 offsetInNode = 0;
   tSGLIterator position =
      _currentList->findNode(firstOffset ? firstOffset : _valueOf(kDMAAttrBufferBytes), offsetInNode, status);

   u64 const step = _convertSamplesToBytes(everyN);
   for (std::uint64_t ahead = offsetInNode; status.succeeded(); ahead = step) {
      for (; !position.isEnd(); ++position) {
         if (position->isSelfConfigNode()) continue;
         if (ahead < position->getSize()) break;
         ahead -= position->getSize();
      }
      if (position.isEnd() && ahead != 0) break;

      _placeEvent(position, u32(ahead), status);
      if (step == 0) break;
   }
   _sglDump();
}

/// Leaves `position` on the node that begins at the event. The end of a descriptor raises the link interrupt, while
/// the ELC needs a node of its own.
void tZANTFamilyChannel::_placeEvent(tSGLIterator& position, u32 offsetInNode, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (offsetInNode != 0) {
      _currentList->splitNode(position, offsetInNode, status);
      if (status.failed()) return;
      --position;
   }
   if (_hasELC && !_isELCMark(position.previous()))
      _currentList->insertNodeBefore(position, _selfConfigAddress, status);
}

bool tZANTFamilyChannel::_isELCMark(tSGLIterator position) const
{
   return !position.isEnd() && position->isSelfConfigNode() && position->getSelfConfigAddress() == _selfConfigAddress;
}

/// Unless the DAR's interrupt looks after the total, each lap of a ring must raise an event to be counted. Where the
/// MAR counts them and the mask asks for no event, as a DAR's does, the ELC marks them, or else the end of a
/// descriptor.
void tZANTFamilyChannel::_prepareRing(i32* status)
{
   if (_currentList->isEmpty()) return;

   u32 mask = _valueOf(kDMAAttrInterruptMask);
   tDMAAttrVal const method = _valueOf(kDMAAttrSnapshotMethod);
   bool const hasEvents = (mask & nDMAInterrupt::kLink) || (_hasELC && (mask & nDMAInterrupt::kELC));
   if (method == kDMASnapshotMAR && !hasEvents) {
      mask |= _hasELC ? nDMAInterrupt::kELC : nDMAInterrupt::kLink;
      _set(kDMAAttrInterruptMask, mask, status);
      _needsBuild = true;
   }
   bool const countsByDAR = _hasDAR && (mask & nDMAInterrupt::kDAR) && method == kDMASnapshotDAR;
   if ((mask & nDMAInterrupt::kELC) && !countsByDAR) {
      tSGLIterator end = _currentList->end();
      _placeEvent(end, 0, status);
   }
   if (method == kDMASnapshotMAR) _buildLinkArray(status);
}

void tZANTFamilyChannel::_buildLinkArray(i32* callerStatus)
{
   tStatus status{callerStatus};
   u32 const mask = _valueOf(kDMAAttrInterruptMask);
   bool const usesLinks = mask & nDMAInterrupt::kLink;
   bool const usesELC = _hasELC && (mask & nDMAInterrupt::kELC);
   if (status.failed() || !(usesLinks || usesELC)) return;

   // A ring that grows while it runs has its array rebuilt, which the handlers may be reading: it is exchanged whole.
   tSSVector<u32> laps;
   u32 samples = 0;
   for (tSGLIterator node = _currentList->begin(); !node.isEnd() && !laps.failed(); ++node) {
      bool const isData = !node->isSelfConfigNode();
      if (isData) samples += _convertBytesToSamples(node->getSize()).low;
      if (isData ? usesLinks : usesELC && _isELCMark(node)) laps.push_back(samples);
   }
   if (laps.failed()) return status.set(kStatusMemoryFull);

   tAtomicCall install{[&] {
      _linkArray.swap(laps);
      return kStatusSuccess;
   }};
   _bus->runAtomicOperation(install, nullptr);
}
