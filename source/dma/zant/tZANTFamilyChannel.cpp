// The life of a family channel: construction, reset, and the changes to its observers.
#include <qvzor/core/tZANTFamilyChannel.h>

#include "bus/flavor/chipIdentifiers.h"
#include "bus/flavor/zantRegisters.h"
#include "dma/zant/channelRegisters.h"

#include <qvzor/core/tDevice.h>
#include <qvzor/core/tInterruptGroup.h>
#include <qvzor/deviceTree.h>
#include <qvzor/thread.h>

namespace {

// A guard started by a stop or a flush makes the next _startTransfer wait until this time is over.
constexpr u32 kStopGuardMs = 1;
// The longest that adding or removing an observer waits for the interrupt handlers to become idle.
constexpr u32 kObserverChangeTimeoutMs = 10000;

/// A channel can only be served by the request lines of its own bank.
constexpr u32 kChannelsInFirstBank = 4;

/// Behind a bridge of this vendor, an outbound transfer needs more room in the FIFO before it fetches.
constexpr u32 kSlowBridgeVendor = 0x12D8;

bool isBehindSlowBridge(iDeviceTree& tree, iDevice const& device)
{
   for (iDevice* const ancestor : tree.findDeviceObjects(iDeviceTree::kFindAncestors, nullptr, &device, nullptr)) {
      // The first ancestor that is a PCI-to-PCI bridge decides, whatever its vendor; bridges after
      // it in the list are not looked at.
      if (ancestor->get(kDevBusType) == kBusTypePCI && ancestor->get(kDevBridgeType) == kBusTypePCI)
         return ancestor->get(kDevVendorNumber) == kSlowBridgeVendor;
   }
   return false;
}

/// Every failure to make a space is reported as a want of memory.
void* createSpace(iBus& bus, tBusWindowType type, u32 window, u32 offset, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return nullptr;

   void* const space = bus.createAddressSpace(type, window, offset, nullptr);
   return space ? space : status.set(kStatusMemoryFull, nullptr);
}

} // namespace

tZANTFamilyChannel::tZANTFamilyChannel(iBus* bus, u32 channel, u32 request, u32 features, u32 darPresent,
                                       i32* callerStatus)
   : tDMAChannel{bus, callerStatus}, _request{request}, _hasDAR{darPresent != 0},
     _cachesELCBlock{(features & nDMAFeature::kELCCaching) != 0}, _shortList{callerStatus}, _longList{callerStatus}
{
   tStatus status{callerStatus};
   if (status.failed()) return;

   // From here on each step takes the shared status. The derived constructors carry on even after
   // a failure, so they depend on that status to pass it along.
   _installFamilyStates();
   _readDeviceConfiguration(status);
   _stopGuard.setTimeout(kStopGuardMs, kTimerMilliseconds, status);
   _secondaryISRLock = syncOpen({.species = iSync::kIsrLock}, status);
   _chipSpace = _createChipSpace(0, status);
   _defaultSpace = createSpace(*_bus, kBusWindowDefault, 0, 0, status);
   _checkRequest(channel, status);
   _registerAttributes(channel, status);
   if (features & nDMAFeature::kELC) _getAndStoreELCdata(request, status);
   if (_hasDAR) _getAndStoreDARData(status);
   // Covers the family's part only. The derived constructor registers its own attributes next and
   // calls _finishConstruction, which maps the channel's registers and sets the flag again.
   _isConstructed = status.succeeded();
}

tZANTFamilyChannel::~tZANTFamilyChannel()
{
   // The interrupt handlers go first, because they may still use the address spaces and the lock
   // that are given up below. The bus can be null when construction was handed none.
   _removeISR();
   if (_bus) {
      for (void** space : {&_chipSpace, &_defaultSpace, &_channelSpace}) _bus->destroyAddressSpace(*space);
   }
   syncClose(_secondaryISRLock);
}

void tZANTFamilyChannel::_readDeviceConfiguration(i32* callerStatus)
{
   tStatus status{callerStatus};
   iDeviceTree& tree = *iDeviceTree::getDeviceTree();
   iDevice const* const device = tree.retrieveDeviceObject(_bus->get(kBusAttributeDeviceHandle, status), status);
   if (status.failed()) return;

   tDeviceConfiguration& configuration = tDevice::from(device)->_getConfiguration();
   // The default has to be in place before the values are read below, or the bridge would have no
   // influence on _needsHigherTripPoint.
   if (isBehindSlowBridge(tree, *device)) configuration.zantNFFTripPointBugfix.setDefault(1);
   _needsStopAbortTimer = configuration.zantStopAbortBugfix.value != 0;
   _needsHigherTripPoint = configuration.zantNFFTripPointBugfix.value != 0;
}

// Maps registers relative to the start of the DMA controller, whose place the bus supplies. Offset
// 0 gives the view of the whole chip; _finishConstruction passes the offset of the channel's own
// block, which for channel 3 is kFirstBlock plus three times kBlockSize.
void* tZANTFamilyChannel::_createChipSpace(u32 offset, i32* status)
{
   tDevAddress location;
   u32 size = sizeof location;
   _bus->_get(kBusKeyDMAController, size, &location, status);
   return createSpace(*_bus, kBusWindowAll, location.windowOccurrence, location.offset.low + offset, status);
}

void tZANTFamilyChannel::_checkRequest(u32 channel, i32* status)
{
   u32 const count = _bus->get(kBusAttributeDMARequestCount, status);
   // A bus that reports 0 request lines sets no limit.
   bool const isListed = count == 0 || _request < count;
   // Channels 0 to 3 go with requests 0 to 3, and higher channels with higher requests: channel 2
   // with request 5 is refused.
   bool const isInSameBank = (channel < kChannelsInFirstBank) == (_request < kChannelsInFirstBank);
   if (!isListed || !isInSameBank) tStatus{status}.set(kStatusNotPresent);
}

// Must be the last step of a derived constructor. The reset needs the channel's registers mapped
// and the chip's attributes registered, and virtual calls made from the family's own constructor
// would not reach the derived class.
void tZANTFamilyChannel::_finishConstruction(i32* callerStatus)
{
   tStatus status{callerStatus};
   u32 const channel = _get(kDMAAttrChannelNumber, status);
   _channelSpace = _createChipSpace(nChannelRegister::kFirstBlock + channel * nChannelRegister::kBlockSize, status);
   _isConstructed = status.succeeded();
   control(kDMAReset, status);
}

tDMAAttrVal tZANTFamilyChannel::_getZantFlavor()
{
   switch (zantFlavorOf(_readChip32(nZantRegister::kChipID))) {
   case kZantFlavorUnknown: return kDMAUnknownChip;
   case kZantFlavorOlder: return kDMAOlderChip;
   default: return kDMANewerChip;
   }
}

void tZANTFamilyChannel::control(tDMAControl code, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;
   // A channel that was never fully constructed has nothing to reset, so a reset counts as done;
   // any other command is refused.
   if (!_isConstructed) return status.set(code == kDMAReset ? kStatusSuccess : kStatusDefunct);

   switch (code) {
   case kDMAFlush:
      // A running chip would go on from a memory address that the drain has passed, with its memory side halted. Its
      // stop flushes the FIFO itself.
      if (_currentState->state() == kDMARunning) return status.set(kStatusTransferInProgress);
      // An inactive channel has nothing to flush, and the command then succeeds without touching
      // the chip.
      if (_currentState->state() == kDMAPaused) _flushFIFO(status);
      break;
   case kDMAReset:
      // A reset from within the channel's own interrupt handler is refused, since the reset
      // removes that handler and would have to wait for itself.
      if (_isInOwnHandler()) return status.set(kStatusTransferInProgress);
      // While this is set, the inactive state refuses to start a transfer, so none can begin in
      // the middle of the reset.
      _isResetting = true;
      tDMAChannel::control(code, status);
      _isResetting = false;
      break;
   default: tDMAChannel::control(code, status);
   }
}

void tZANTFamilyChannel::_setDefaults(i32* callerStatus)
{
   // The chip must let go of the lists even if the bus object could not run the transition.
   _currentState = _currentState->reset(this, nullptr);
   _removeISR();
   _usesSecondaryISRLock = false;

   // The lists are restored and cleared only after the state's reset above, which sends the stop
   // command to a running or paused chip. Clearing them earlier would pull descriptors from under
   // the chip.
   _restoreList();
   _shortList.clear(nullptr);
   _longList.clear(nullptr);
   // Whatever lists the slots pointed to, they return to the channel's own two, with the short one
   // current.
   _currentList = _shortSlot = &_shortList;
   _longSlot = &_longList;

   if (_hasELC) _clearELCInterrupt();
   if (_hasDAR) _clearDARInterrupt();

   // The attributes are reset under a fresh status, so an earlier error of the caller cannot leave
   // old values behind.
   tStatus status;
   _resetAttributes(status);
   tStatus{callerStatus}.set(status.code());

   _isTransferActive = _chipInterrupt.busy = _elcInterrupt.busy = false;
   _latchedELCBits = 0;
   _clientChoseMethod = _clientSetLinkAddress = false;
   _needsBuild = _allowsDARSnapshots = true;
   _deviceAddress = 0;
   _pausePosition = kNoPausePosition;
   _totalAtNotification = _totalAtPauseCheck = 0;
   ++_runNumber;
}

void tZANTFamilyChannel::_release(i32* status)
{
   if (!_isConstructed) return;
   // The channel number is read before the attributes are registered anew, so it is carried over
   // into the new registration.
   _registerAttributes(_valueOf(kDMAAttrChannelNumber), status);
   _forgetPositions();
}

// Finds out whether the calling thread is the one recorded for one of the two interrupts, and
// returns that interrupt's handle. On any other thread the result is null.
void* tZANTFamilyChannel::_interruptOfCaller() const
{
   u32 const thread = tThreadUtility::getCurrentThreadId();
   if (thread == _chipInterrupt.thread) return _chipInterrupt.handle;
   if (thread == _elcInterrupt.thread) return _elcInterrupt.handle;
   return nullptr;
}

bool tZANTFamilyChannel::_servesOwnInterrupts() const
{
   for (void* const handle : {_chipInterrupt.handle, _elcInterrupt.handle}) {
      auto const* const entry = static_cast<tInterruptGroup::tISRData const*>(handle);
      // A null handle is passed over, and one entry whose group answers yes is enough.
      if (entry && entry->group->_isSecondaryThread(entry)) return true;
   }
   return false;
}

// Observers may change only while no transfer is moving and no handler is at work, as a handler
// could otherwise walk a list that is being altered. A moving transfer is refused at once, without
// waiting.
bool tZANTFamilyChannel::_canChangeObservers(i32* status)
{
   if (!_isMoving()) {
      _waitForInterruptIdle(kObserverChangeTimeoutMs);
      // The wait can also end by its timeout, so the conditions are tested afresh instead of
      // relying on it.
      if (!_isTransferActive && !_isHandlerBusy()) return true;
   }
   return tStatus{status}.set(kStatusTransferInProgress, false);
}

void tZANTFamilyChannel::addObserver(tDMAObserverSpecification const& specification, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed() || !_canChangeObservers(status)) return;

   // The base class adds the observer before its interrupt is enabled, so the first interrupt
   // already finds it.
   tDMAChannel::addObserver(specification, status);
   if (status.failed()) return;

   auto const enable = [&](u32 bit) { set(kDMAAttrInterruptMask, _valueOf(kDMAAttrInterruptMask) | bit, status); };
   switch (specification.kind) {
   case kDMAObservePause: enable(nDMAInterrupt::kPause); break;
   case kDMAObserveTransferComplete: enable(nDMAInterrupt::kTransferComplete); break;
   case kDMAObserveSampleTransferred:
      // A repeat interval takes precedence over a single sample. With both 0 no link event is
      // added, and only the interrupt is enabled.
      if (specification.everyN != 0)
         _addLinkEventEveryN(specification.everyN, specification.phase, status);
      else if (specification.sample != 0)
         _addLinkEvent(specification.sample, status);
      // Sample events arrive through the ELC where the channel has one, and through the link
      // interrupt otherwise.
      enable(_hasELC ? nDMAInterrupt::kELC : nDMAInterrupt::kLink);
      break;
   default: break;
   }
   // Takes back the observer when its link event or its interrupt could not be set up, so that a
   // failed call leaves no observer behind. This relies on the base class adding new observers at
   // the end of the list.
   if (status.failed()) _observersOf(specification.kind).pop_back();
}

void tZANTFamilyChannel::removeObserver(tDMAObserverSpecification const& specification, i32* status)
{
   if (!_canChangeObservers(status)) return;

   // The bit may also be the driver's own: it goes only with the last pause observer.
   bool const mayRemoveLastPause = specification.kind == kDMAObservePause && _observersOf(kDMAObservePause).size() == 1;
   tDMAChannel::removeObserver(specification, status);
   // The list is checked again because the base class may have failed to remove anything, in which
   // case the remaining observer still needs the interrupt. If there was no pause observer to
   // begin with, the bit stays too.
   if (mayRemoveLastPause && _observersOf(kDMAObservePause).empty())
      set(kDMAAttrInterruptMask, _valueOf(kDMAAttrInterruptMask) & ~nDMAInterrupt::kPause, nullptr);
}
