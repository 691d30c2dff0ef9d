// What the DMA channels of all ZANT chips share.
//
// Three terms recur. The MAR and the DAR are the chip's memory and device address registers, from either of which the
// position of a transfer can be told. An ELC is a device's own event logic: a self-configuration descriptor makes the
// chip load a block of programming that raises the device's interrupt.
#pragma once

#include <qvzor/core/tDMAChannel.h>
#include <qvzor/core/tSGLZANT.h>
#include <qvzor/sync.h>
#include <qvzor/timer.h>

#include <atomic>

/// On its own it is the channel of a simulated device; the chip classes add the registers.
class tZANTFamilyChannel : public tDMAChannel {
public:
   class tZANTInactiveState;
   class tZANTPauseState;
   class tZANTRunningState;
   class tAtomicAdjustForRollover;

   /// `features` holds the ELC bits of the device's DMA feature flags; `darPresent` is non-zero when the device has a
   /// DAR interrupt. Either needs the PCI flavour. After a failure the channel can only be reset, which does nothing,
   /// and destroyed.
   tZANTFamilyChannel(iBus* bus, u32 channel, u32 request, u32 features, u32 darPresent, i32* status);
   ~tZANTFamilyChannel() override;

   void control(tDMAControl code, i32* status) override;

   // These wait up to ten seconds for the last transfer's interrupt to be dealt with.

   void addObserver(tDMAObserverSpecification const& specification, i32* status) override;
   void removeObserver(tDMAObserverSpecification const& specification, i32* status) override;

   /// Forgets the holder that gave the channel back, also in what outlasts a reset: the next finds it as it was made.
   /// A chip's channel registers its own attributes again too, and then resets, as when it was made.
   void _release(i32* status) override;

   void* _interruptOfCaller() const override;

protected:
   /// The words that program a channel.
   struct tDMACWords {
      u32 operation = 0;
      u32 control = 0;
      u32 memory = 0;
      u32 device = 0;
      u32 link = 0;
      u32 linkAddress = 0;
   };

   void _setDefaults(i32* status) override;
   void _program(i32* status) override;
   void _notifySampleTransferredObservers(u64) override {}
   void _enableInterrupts(i32* status) override;

   virtual void _flushFIFO(i32* status);

   /// These make the list raise an interrupt at the samples.
   virtual void _addLinkEvent(u64 sample, i32* status);
   virtual void _addLinkEventEveryN(u32 everyN, u32 phase, i32* status);

   /// Corrects a total for a wrap of the register it came from. Runs as an atomic operation.
   virtual void _adjustForRollover(u64 earlier, u64& total);

   /// The words come from the attributes alone, so they are built only when a setting has changed.
   virtual void _buildDMACBits();

   /// What a build sets in the chip's shared registers. It runs whenever the list or an attribute has changed.
   virtual void _buildSharedSettings() {}
   virtual void _clearELCInterrupt();
   virtual u64 _convertBytesToSamples(u64 bytes);
   virtual u64 _convertSamplesToBytes(u64 samples);
   virtual void _getAndStoreELCdata(u32 request, i32* status);
   virtual tDMAAttrVal _getZantFlavor();
   virtual void _installISR();

   /// Reserves those of the handlers that the interrupt mask asks for that are not reserved yet.
   void _reserveISRs(i32* status);

   virtual void _makeScatterGatherList(tDMABlockReference block, i32* status);

   /// For the samples after `previous`, up to and including `current`.
   virtual void _notifySampleTransferredObservers(u64 previous, u64 current);

   /// These answer the position in samples.
   virtual u64 _performDARsnapshot();
   virtual u64 _performMARsnapshot();

   virtual u32 _readDAR();
   virtual void _removeISR();
   virtual void _sendDMACBits() {}
   virtual tBusInterruptStatusCode _serviceELCinterrupts();

   /// Places for a derived channel to look at the chip and the list.
   virtual void _registerDump() {}
   virtual void _sglDump() {}

   virtual void _adjustForDARRollover(u64& total);
   virtual void _adjustForMARRollover(u64 earlier, u64& total);
   virtual void _buildLinkArray(i32* status);

   virtual void _ZANTFamilyReserved3() {}
   virtual void _ZANTFamilyReserved4() {}
   virtual void _ZANTFamilyReserved5() {}
   virtual void _ZANTFamilyReserved6() {}
   virtual void _ZANTFamilyReserved7() {}
   virtual void _ZANTFamilyReserved8() {}
   virtual void _ZANTFamilyReserved9() {}

   /// The last step of a chip's constructor, whatever its status: opens the channel's registers and resets it.
   void _finishConstruction(i32* status);

   /// Registers of the channel, and of the chip as a whole. The channel of a simulated device has none: it reads 0 and
   /// writes nothing, since the bus object would take its null space for the device's default one.
   u8 _read8(u32 offset) { return _channelSpace ? _bus->read8(_channelSpace, offset, kBusTransferRegisterRead) : 0; }
   u16 _read16(u32 offset) { return _channelSpace ? _bus->read16(_channelSpace, offset, kBusTransferRegisterRead) : 0; }
   u32 _read32(u32 offset) { return _channelSpace ? _bus->read32(_channelSpace, offset, kBusTransferRegisterRead) : 0; }
   void _write16(u32 offset, u32 value)
   {
      if (_channelSpace) _bus->write16(_channelSpace, offset, u16(value), kBusTransferRegisterWrite);
   }
   void _write32(u32 offset, u32 value)
   {
      if (_channelSpace) _bus->write32(_channelSpace, offset, value, kBusTransferRegisterWrite);
   }
   u16 _readChip16(u32 offset) { return _bus->read16(_chipSpace, offset, kBusTransferRegisterRead); }
   u32 _readChip32(u32 offset) { return _bus->read32(_chipSpace, offset, kBusTransferRegisterRead); }
   void _writeChip16(u32 offset, u32 value) { _bus->write16(_chipSpace, offset, value, kBusTransferRegisterWrite); }
   void _writeChip32(u32 offset, u32 value) { _bus->write32(_chipSpace, offset, value, kBusTransferRegisterWrite); }

   /// The value for the pause-position register.
   u32 _getPausePosition() const;

   tDMACWords _words;
   u32 _deviceAddress = 0; ///< the first value of the DAR
   iSGL* _currentList = &_shortList;

private:
   static constexpr u32 kNoPausePosition = 0xFFFFFFFF;

   /// An ELC or DAR interrupt, which is in the device's own registers.
   struct tDeviceEvent {
      u32 statusOffset = 0;
      u32 statusWidth = 0;
      u32 clearOffset = 0;
      u32 clearWidth = 0;
      u32 eventBits = 0;
      u32 errorBits = 0;
      u32 clearValue = 0;
   };

   /// A reserved interrupt with a secondary handler.
   struct tInterrupt {
      void* handle = nullptr;
      std::atomic<bool> busy = false; ///< from the claim until the secondary handler ends
      std::atomic<u32> thread = 0;    ///< that is in the secondary handler now
   };

   /// The samples after `previous`, up to and including `current`.
   struct tSampleRange {
      u64 previous;
      u64 current;
   };

   /// Where in the current list a memory address lies.
   struct tListPlace {
      tSGLIterator node; ///< the list's end when it lies nowhere
      u32 offsetInNode = 0;
      u64 offsetInList;
      bool isEndOfData = false;
   };

   class tSecondaryHandlerScope;

   // Construction and attributes.
   void _readDeviceConfiguration(i32* status);
   void _checkRequest(u32 channel, i32* status);
   void* _createChipSpace(u32 offset, i32* status);
   void _registerAttributes(u32 channel, i32* status);
   void _resetAttributes(i32* status);
   static tDMAAttrVal _translateU32DREQToAttribute(u32 request, i32* status);

   // Attribute hooks.
   void _setBytesPerTransfer(u32 width, i32* status);
   void _setBytesPerTransferBetweenDeviceAndController(u32 width, i32* status);
   void _setBytesPerTransferBetweenMemoryAndController(u32 width, i32* status);
   void _setSideWidth(u32 width, tDMAU32Attr otherSide, i32* status);
   void _preSetDREQSource(tDMAAttrVal source, i32* status);
   template <typename tValue>
   void _refuseWhileMoving(tValue const&, i32* status);
   void _preSetSnapshotMethod(tDMAAttrVal method, i32* status);
   void _setSnapshotMethod(tDMAAttrVal method, i32* status);
   void _setHardwareSource(u32 address, i32* status);
   void _setHardwareDestination(u32 address, i32* status);
   void _setDeviceAddress(u32 address, tDMAAttrVal direction, i32* status);
   void _setLKAR(u32 address, i32* status);
   void _setBufferSource(tDMABlockReference block, i32* status);
   void _setBufferDestination(tDMABlockReference block, i32* status);
   void _setBuffer(tDMABlockReference block, tDMAAttrVal direction, i32* status);
   void _setAppendedBuffer(tDMABlockReference block, i32* status);
   void _setScatterGatherList(void* list, i32* status);
   void _setTransferMode(tDMAAttrVal mode, i32* status);
   void _cacheSelfConfigMacros(tDMAAttrVal cache, i32* status);
   void _setPauseAtSample(u64 sample, i32* status);
   void _placePause(u64 sample, i32* status);
   void _givePauseToChip(u64 sample, i32* status);
   void* _getScatterGatherList(i32* status);
   void* _activateSecondaryISRLock(i32* status);
   u32 _getBytesLeftInFIFO(i32* status);
   u64 _getTotalSamplesTransferred(i32* status);

   // Programming.
   void _prepareRing(i32* status);
   void _forgetPositions();
   void _extendRing(u32 formerLap, bool goesRoundWithout, i32* status);
   void _closeRing();
   void _relocateList();
   void _restoreList();

   // Link events.
   void _getAndStoreDARData(i32* status);
   void _placeEvents(u64 firstSample, u32 everyN, i32* status);
   void _placeEvent(tSGLIterator& position, u32 offsetInNode, i32* status);
   bool _isELCMark(tSGLIterator position) const;

   // Interrupts.
   static tBusInterruptStatusCode _staticMiniZANTisr(void* channel);
   static tBusInterruptStatusCode _staticSecondaryMiniZANTisr(void* channel);
   static tBusInterruptStatusCode _staticELCisr(void* channel);
   static tBusInterruptStatusCode _staticSecondaryELCisr(void* channel);
   static tBusInterruptStatusCode _staticDARISR(void* channel);
   tBusInterruptStatusCode _actualMiniZANTisr();
   tBusInterruptStatusCode _actualSecondaryMiniZANTisr();
   tBusInterruptStatusCode _actualELCisr();
   tBusInterruptStatusCode _actualDARISR();
   void _servicePause();
   void _serviceTransferComplete();
   void _reportErrors(u32 chipStatus, bool isInbound);
   void _rearmPause();
   u32 _readEventStatus(tDeviceEvent const& event);
   void _clearEvent(tDeviceEvent const& event);
   void _clearDARInterrupt();
   bool _isInOwnHandler() const;

   /// Whether the calling thread is the one that runs the secondary handler of one of the channel's interrupts, also
   /// outside it.
   bool _servesOwnInterrupts() const;
   bool _isHandlerBusy() const { return _chipInterrupt.busy || _elcInterrupt.busy; }
   bool _canInterruptOnCompletion() const;
   void _waitForInterruptIdle(u32 timeoutMs);

   /// Waits for the ELC's handler to finish the events it has taken, unless the client's lock keeps it out.
   void _letELCHandlerFinish() const;

   bool _canChangeObservers(i32* status);

   // Positions.
   tSampleRange _takeUnreportedSamples(bool isAfterEvent);
   u64 _getTotalAtPause(u64 pauseSample);
   u32 _readInboundBytes();
   tListPlace _locateMAR();
   u32 _getSamplesPerBuffer();
   u32 _bufferOffsetOf(u64 samples, i32* status);
   u32 _getUnappliedOffset() const { return _relocatedList == _currentList ? 0 : _addressOffset; }
   u32 _readFIFOCount();

   // Starting, stopping and flushing.
   void _installFamilyStates();
   void _startTransfer();
   void _resumeTransfer();
   tState const* _stopTransfer(tState const* next);
   void _startStopGuard();
   u32 _pollFIFOCount(u32 reads);
   void _drainFIFO(u32 count, i32* status);

   /// Running or paused: the chip holds the list and the words that programmed it.
   bool _isMoving() { return _valueOf(kDMAAttrState) != kDMAInactive; }
   bool _isRing() { return _valueOf(kDMAAttrRingMode) == kDMATrue; }
   bool _isInbound() { return _valueOf(kDMAAttrDirection) == kDMADeviceToMemory; }

   u32 const _request;
   bool const _hasDAR;
   bool const _cachesELCBlock;
   bool _hasELC = false;
   bool _needsStopAbortTimer = false;
   bool _needsHigherTripPoint = false;
   bool _isConstructed = false;

   void* _chipSpace = nullptr;
   void* _channelSpace = nullptr;
   void* _defaultSpace = nullptr;

   tDeviceEvent _elc;
   tDeviceEvent _dar;
   void* _elcBlock = nullptr;
   u32 _selfConfigAddressInROM = 0;
   u32 _selfConfigAddress = 0;

   tSGLZANTShort _shortList;
   tSGLZANTLong _longList;
   iSGL* _shortSlot = &_shortList; ///< the list that each transfer mode selects: the channel's own, or a client's
   iSGL* _longSlot = &_longList;
   iSGL* _ringList = nullptr;      ///< that the channel has closed into a ring
   iSGL* _relocatedList = nullptr; ///< whose descriptors have `_addressOffset` added
   u32 _addressOffset = 0;
   tSSVector<u32> _linkArray; ///< the samples of one lap at which an interrupt comes

   bool _needsBuild = true;
   tDMAAttrVal _builtDirection = kDMANoDirection; ///< that the words were last built for
   bool _isSettingBothWidths = false;
   bool _clientChoseMethod = false;
   bool _allowsDARSnapshots = false;
   bool _clientSetLinkAddress = false;
   bool _hasFlushSettings = false; ///< the chip works with the settings that a flush gave it
   u32 _pausePosition = kNoPausePosition;

   // All but the handlers' total at the pause check change only in atomic operations.
   u64 _lastReportedTotal;
   u64 _darBase; ///< the samples of the DAR's earlier wraps
   u64 _marRollovers;
   u64 _marBase;         ///< the samples of the laps before the ring last grew
   u32 _marShortLap = 0; ///< the samples of the lap that the chip goes round without the nodes appended, or 0
   u32 _previousDAR = 0;
   std::atomic<u32> _positionEpoch = 0; ///< counts the changes that make a snapshot in progress worthless
   u64 _totalAtNotification;
   /// Counts programmings, so that a handler cannot claim a finished run's samples for the next.
   std::atomic<u32> _runNumber = 0;
   u64 _totalAtPauseCheck;

   tInterrupt _chipInterrupt;
   tInterrupt _elcInterrupt;
   void* _darInterrupt = nullptr;
   std::atomic<u32> _latchedELCBits = 0;
   std::atomic<bool> _isTransferActive = false; ///< from the start until the transfer-complete interrupt
   std::atomic<bool> _isStarting = false;       ///< the start will enable the interrupt itself
   std::atomic<bool> _isResetting = false;      ///< an observer must not start the channel again
   bool _isCompleting = false;                  ///< the chip has finished by itself, so the stop aborts nothing
   iSync* _secondaryISRLock = nullptr;
   bool _usesSecondaryISRLock = false;

   tTimerTimeout<tTimerTimebasePrecise, tTimerTimeWasterSpin> _stopGuard;
};
