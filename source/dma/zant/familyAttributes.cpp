// The attributes of a family channel: their defaults, and the hooks that only check or store a value.
#include <qvzor/core/tZANTFamilyChannel.h>

#include "dma/zant/attributeSupport.h"

namespace {

constexpr u32 kDefaultBytesPerSample = 2;
constexpr u32 kDefaultWidth = 2;
constexpr u32 kDefaultLinkWidth = 4;

constexpr tAttributeSetting kConstants[]{
   {kDMAAttrControllerFamily, kDMAFamilyZANT},
   {kDMAAttrCanPause, kDMATrue},
   {kDMAAttrCanScatterGather, kDMATrue},
   {kDMAAttrCanRing, kDMATrue},
};

/// The attributes without hooks that are registered with the value to which a reset returns them.
constexpr tAttributeSetting kDefaults[]{
   {kDMAAttrRingMode, kDMAFalse},
   {kDMAAttrSplitToGranule, kDMADisabled},
   {kDMAAttrSpare, kDMAFalse},

   {kDMAAttrMemoryPriority, kDMAMemoryPriorityLowest},
   {kDMAAttrDevicePriority, kDMADevicePriorityNormal},
   {kDMAAttrFIFO, kDMAEnabled},
   {kDMAAttrFIFONotFullTripPoint, kDMATripPointDefault},
   {kDMAAttrFIFONotEmptyTripPoint, kDMATripPointDefault},
   {kDMAAttrPrefetch, kDMAEnabled},

   {kDMAAttrMemoryRetryLimit, kDMARetryLimit7},
   {kDMAAttrMemoryRequestSource, kDMARequestFreeRunning},
   {kDMAAttrMemoryStep, kDMAStepUp1},

   {kDMAAttrDeviceRetryLimit, kDMARetryLimit7},
   {kDMAAttrDeviceStep, kDMAStepUp1},
   {kDMAAttrDevicePort, kDMAPortDevice},
   {kDMAAttrDeviceCycle, kDMACycleRegister},

   {kDMAAttrLinkPause, kDMAFalse},
   {kDMAAttrLinkRetryLimit, kDMARetryLimit7},
   {kDMAAttrLinkRequestSource, kDMARequestFreeRunning},
   {kDMAAttrLinkStep, kDMAStepUp1},
};

/// Registered as kDMADelayNone, but reset to kDMADelayDefault.
constexpr tDMAAttr kRequestDelays[]{kDMAAttrMemoryRequestDelay, kDMAAttrDeviceRequestDelay, kDMAAttrLinkRequestDelay};

constexpr tDMAAttrVal kRequestLines[]{kDMARequestLine0, kDMARequestLine1, kDMARequestLine2, kDMARequestLine3,
                                      kDMARequestLine4, kDMARequestLine5, kDMARequestLine6, kDMARequestLine7};

constexpr tDMAAttrVal truthOf(bool condition) { return condition ? kDMATrue : kDMAFalse; }
constexpr bool isTransferWidth(u32 bytes) { return bytes == 1 || bytes == 2 || bytes == 4; }

} // namespace

void tZANTFamilyChannel::_registerAttributes(u32 channel, i32* status)
{
   using namespace nDMAAccess;
   using tSelf = tZANTFamilyChannel;
   auto const registerWithPostSet = [&]<typename tValue>(auto id, tValue value,
                                                         tDMASetHook<std::type_identity_t<tValue>> hook) {
      _registerAttribute(id, value, status, kAll, nullptr, nullptr, nullptr, hook);
   };
   auto const registerTransferShape = [&]<typename tValue>(auto id, tValue value,
                                                           tDMASetHook<std::type_identity_t<tValue>> hook) {
      _registerAttribute(id, value, status, kAll, nullptr, nullptr, onSet<&tSelf::_refuseWhileMoving<tValue>>, hook);
   };

   registerAll(*this, kConstants, status, kReadOnly);
   registerAll(*this, kDefaults, status);
   registerAll(*this, kHostPortSettings, status);
   for (tDMAAttr const id : kRequestDelays) _registerAttribute(id, kDMADelayNone, status);

   _registerAttribute(kDMAAttrChipFlavor, kDMAUnknownChip, status, kNoPublicSet);
   _registerAttribute(kDMAAttrStopAbortTimer, truthOf(_needsStopAbortTimer), status);
   _registerAttribute(kDMAAttrSnapshotMethod, kDMASnapshotDAR, status, kAll, nullptr, nullptr,
                      onSet<&tSelf::_preSetSnapshotMethod>, onSet<&tSelf::_setSnapshotMethod>);
   _registerAttribute(kDMAAttrDeviceRequestSource, _translateU32DREQToAttribute(_request, status), status, kAll,
                      nullptr, nullptr, onSet<&tSelf::_preSetDREQSource>);
   registerTransferShape(kDMAAttrDirection, kDMANoDirection, nullptr);
   registerTransferShape(kDMAAttrTransferMode, kDMAShortDescriptors, onSet<&tSelf::_setTransferMode>);
   registerWithPostSet(kDMAAttrCacheSelfConfig, truthOf(_cachesELCBlock), onSet<&tSelf::_cacheSelfConfigMacros>);

   _registerAttribute(kDMAAttrBytesPerSample, kDefaultBytesPerSample, status);
   _registerAttribute(kDMAAttrChannelNumber, channel, status, kReadOnly);
   _registerAttribute(kDMAAttrPhysicalAddressOffset, 0, status);
   _registerAttribute(kDMAAttrInterruptMask, nDMAInterrupt::kTransferComplete, status);
   _registerAttribute(kDMAAttrLinkWidth, kDefaultLinkWidth, status);
   _registerAttribute(kDMAAttrBytesLeftInFIFO, 0, status, kReadOnly, onGet<&tSelf::_getBytesLeftInFIFO>);
   registerWithPostSet(kDMAAttrBytesPerTransfer, kDefaultWidth, onSet<&tSelf::_setBytesPerTransfer>);
   registerWithPostSet(kDMAAttrDeviceWidth, kDefaultWidth,
                       onSet<&tSelf::_setBytesPerTransferBetweenDeviceAndController>);
   registerWithPostSet(kDMAAttrMemoryWidth, kDefaultWidth,
                       onSet<&tSelf::_setBytesPerTransferBetweenMemoryAndController>);
   registerTransferShape(kDMAAttrHardwareSource, u32{}, onSet<&tSelf::_setHardwareSource>);
   registerTransferShape(kDMAAttrHardwareDestination, u32{}, onSet<&tSelf::_setHardwareDestination>);
   registerWithPostSet(kDMAAttrLinkAddress, u32{}, onSet<&tSelf::_setLKAR>);

   registerWithPostSet(kDMAAttrPauseAtSample, u64{}, onSet<&tSelf::_setPauseAtSample>);
   _registerAttribute(kDMAAttrTotalSamples, u64{}, status, kAll, onGet<&tSelf::_getTotalSamplesTransferred>);

   registerTransferShape(kDMAAttrBufferSource, tDMABlockReference{}, onSet<&tSelf::_setBufferSource>);
   registerTransferShape(kDMAAttrBufferDestination, tDMABlockReference{}, onSet<&tSelf::_setBufferDestination>);
   registerWithPostSet(kDMAAttrAppendedBuffer, tDMABlockReference{}, onSet<&tSelf::_setAppendedBuffer>);

   _registerAttribute(kDMAAttrScatterGatherList, _currentList, status, kAll, onGet<&tSelf::_getScatterGatherList>,
                      nullptr, onSet<&tSelf::_refuseWhileMoving<void*>>, onSet<&tSelf::_setScatterGatherList>);
   _registerAttribute(kDMAAttrSecondaryISRLock, _secondaryISRLock, status, kNoPublicSet, nullptr,
                      onGet<&tSelf::_activateSecondaryISRLock>);
}

void tZANTFamilyChannel::_resetAttributes(i32* status)
{
   setAll(*this, kDefaults, status);
   _set(kDMAAttrDirection, kDMANoDirection, status);
   for (tDMAAttr const id : kRequestDelays) _set(id, kDMADelayDefault, status);

   _set(kDMAAttrStopAbortTimer, truthOf(_needsStopAbortTimer), status);
   _set(kDMAAttrTransferMode, kDMAShortDescriptors, status);
   _set(kDMAAttrDeviceRequestSource, _translateU32DREQToAttribute(_request, status), status);
   _set(kDMAAttrCacheSelfConfig, truthOf(_cachesELCBlock), status);
   _set(kDMAAttrBytesPerSample, kDefaultBytesPerSample, status);
   _set(kDMAAttrBytesPerTransfer, kDefaultWidth, status);
   _set(kDMAAttrLinkWidth, kDefaultLinkWidth, status);
   _set(kDMAAttrBufferBytes, 0, status);
   _set(kDMAAttrPauseAtSample, u64{}, status);

   u32 const positionInterrupt = _hasDAR ? nDMAInterrupt::kDAR : _hasELC ? nDMAInterrupt::kELC : nDMAInterrupt::kLink;
   _set(kDMAAttrInterruptMask, nDMAInterrupt::kTransferComplete | positionInterrupt, status);
}

tDMAAttrVal tZANTFamilyChannel::_translateU32DREQToAttribute(u32 request, i32* status)
{
   if (request < std::size(kRequestLines)) return kRequestLines[request];

   tStatus{status}.overwrite(kStatusNotPresent);
   return kDMARequestLine0;
}

void tZANTFamilyChannel::_setBytesPerTransfer(u32 width, i32* status)
{
   if (width == 0) return;
   if (!isTransferWidth(width)) return tStatus{status}.set(kStatusBadSize);

   _isSettingBothWidths = true;
   _set(kDMAAttrDeviceWidth, width, status);
   _set(kDMAAttrMemoryWidth, width, status);
   _isSettingBothWidths = false;
}

void tZANTFamilyChannel::_setSideWidth(u32 width, tDMAU32Attr otherSide, i32* status)
{
   if (!isTransferWidth(width)) return tStatus{status}.set(kStatusBadSize);
   if (!_isSettingBothWidths && _valueOf(otherSide) != width) _set(kDMAAttrBytesPerTransfer, 0, status);
}

void tZANTFamilyChannel::_setBytesPerTransferBetweenDeviceAndController(u32 width, i32* status)
{
   _setSideWidth(width, kDMAAttrMemoryWidth, status);
}

void tZANTFamilyChannel::_setBytesPerTransferBetweenMemoryAndController(u32 width, i32* status)
{
   _setSideWidth(width, kDMAAttrDeviceWidth, status);
   if (width == sizeof(u32) && !_clientSetLinkAddress && _valueOf(kDMAAttrChipFlavor) == kDMAOlderChip)
      _set(kDMAAttrMemoryCycle, kDMACycleLongAddressBlock, status);
}

void tZANTFamilyChannel::_preSetDREQSource(tDMAAttrVal source, i32* status)
{
   if (source == kDMARequestFreeRunning || source == kDMARequestPaced) return;
   if (source != _translateU32DREQToAttribute(_request, status)) tStatus{status}.set(kStatusInvalidParameter);
}

/// The chip walks the list in its direction until the channel is inactive again: a list built meanwhile would take its
/// nodes from under it, and a flush would go the other way. A buffer appended to the list is the one change that the
/// chip can follow.
template <typename tValue>
void tZANTFamilyChannel::_refuseWhileMoving(tValue const&, i32* status)
{
   if (_isMoving()) tStatus{status}.set(kStatusTransferInProgress);
}

void tZANTFamilyChannel::_preSetSnapshotMethod(tDMAAttrVal method, i32* status)
{
   if (method == kDMASnapshotDAR && !_allowsDARSnapshots) tStatus{status}.set(kStatusInvalidParameter);
}

void tZANTFamilyChannel::_setSnapshotMethod(tDMAAttrVal, i32*) { _clientChoseMethod = true; }

void tZANTFamilyChannel::_setHardwareSource(u32 address, i32* status)
{
   _setDeviceAddress(address, kDMADeviceToMemory, status);
}

void tZANTFamilyChannel::_setHardwareDestination(u32 address, i32* status)
{
   _setDeviceAddress(address, kDMAMemoryToDevice, status);
}

/// The DAR then stays at the client's address and no longer counts bytes, so positions must come from the MAR.
void tZANTFamilyChannel::_setDeviceAddress(u32 address, tDMAAttrVal direction, i32* status)
{
   _deviceAddress = address;
   _set(kDMAAttrDirection, direction, status);
   _set(kDMAAttrSnapshotMethod, kDMASnapshotMAR, status);
   _set(kDMAAttrDeviceStep, kDMAStepFixed, status);
   _set(kDMAAttrInterruptMask, (_valueOf(kDMAAttrInterruptMask) | nDMAInterrupt::kELC) & ~nDMAInterrupt::kDAR, status);
   _allowsDARSnapshots = _clientChoseMethod = false;
}

void tZANTFamilyChannel::_setLKAR(u32 address, i32*)
{
   _words.linkAddress = address;
   _clientSetLinkAddress = true;
}

void* tZANTFamilyChannel::_activateSecondaryISRLock(i32*)
{
   _usesSecondaryISRLock = true;
   return _secondaryISRLock;
}

u32 tZANTFamilyChannel::_getBytesLeftInFIFO(i32*) { return _readFIFOCount(); }
