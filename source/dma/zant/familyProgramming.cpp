// From a family channel's attributes to the words that program its chip.
#include <qvzor/core/tZANTFamilyChannel.h>

#include "dma/zant/attributeSupport.h"
#include "dma/zant/channelRegisters.h"

using namespace nChannelControl;
using namespace nSideConfig;

namespace {

constexpr tFieldCode kIfTrue[]{{kDMATrue, 1}};
constexpr tFieldCode kIfEnabled[]{{kDMAEnabled, 1}};
constexpr tFieldCode kIfDisabled[]{{kDMADisabled, 1}};
constexpr tFieldCode kIfInbound[]{{kDMADeviceToMemory, 1}};
constexpr tFieldCode kDescriptorFormats[]{{kDMAShortDescriptors, 4}, {kDMALongDescriptors, 5}};

constexpr tFieldCode kMemoryPriorities[]{{kDMAMemoryPriorityNormal, 1},
                                         {kDMAMemoryPriorityLow, 1},
                                         {kDMAMemoryPriorityHigh, 2},
                                         {kDMAMemoryPriorityHighest, 3}};
constexpr tFieldCode kDevicePriorities[]{{kDMADevicePriorityNormal, 1},
                                         {kDMADevicePriorityLow, 1},
                                         {kDMADevicePriorityHigh, 2},
                                         {kDMADevicePriorityHighest, 3}};

constexpr u32 kLowestTripPoint = 1;
constexpr tFieldCode kNotFullTripPoints[]{{kDMATripPointDefault, 1}, {kDMATripPoint1, 1}, {kDMATripPoint2, 2},
                                          {kDMATripPoint3, 3},       {kDMATripPoint4, 4}, {kDMATripPoint5, 5}};
constexpr tFieldCode kNotEmptyTripPoints[]{
   {kDMATripPoint1, 1}, {kDMATripPoint2, 2}, {kDMATripPoint3, 3}, {kDMATripPoint4, 4}, {kDMATripPoint5, 5}};

constexpr tFieldCode kRetryLimits[]{{kDMARetryLimit7, 7}, {kDMARetryLimit6, 6}, {kDMARetryLimit5, 5},
                                    {kDMARetryLimit4, 4}, {kDMARetryLimit3, 3}, {kDMARetryLimit2, 2},
                                    {kDMARetryLimit1, 1}};
constexpr tFieldCode kDelays[]{{kDMADelayShort, 1}, {kDMADelayMedium, 2}, {kDMADelayLong, 3}};

constexpr tFieldCode kRequestSources[]{
   {kDMARequestFreeRunning, 0}, {kDMARequestPaced, 1}, {kDMADisabled, kRequestHalted}, {kDMARequestLine0, 4},
   {kDMARequestLine1, 5},       {kDMARequestLine2, 6}, {kDMARequestLine3, 7},          {kDMARequestLine4, 4},
   {kDMARequestLine5, 5},       {kDMARequestLine6, 6}, {kDMARequestLine7, 7},
};
constexpr tFieldCode kLinkRequestSources[]{{kDMARequestPaced, 1}};

constexpr tFieldCode kSteps[]{
   {kDMAStepUp1, 1},    {kDMAStepUp2, 2},    {kDMAStepUp3, 3},    {kDMAStepUp4, 4},    {kDMAStepUp5, 5},
   {kDMAStepUp6, 6},    {kDMAStepUp7, 7},    {kDMAStepDown1, 9},  {kDMAStepDown2, 10}, {kDMAStepDown3, 11},
   {kDMAStepDown4, 12}, {kDMAStepDown5, 13}, {kDMAStepDown6, 14}, {kDMAStepDown7, 15},
};
constexpr tFieldCode kLinkSteps[]{{kDMAStepUp1, 1}, {kDMAStepDown1, 2}};

constexpr tFieldCode kWidths[]{{sizeof(u8), 1}, {sizeof(u16), 2}, {sizeof(u32), 3}};

constexpr tFieldRule kControlRules[]{
   {kDMAAttrTransferMode, kDescriptorFormat, kDescriptorFormats},
   {kDMAAttrDirection, kInbound, kIfInbound},
   {kDMAAttrDevicePriority, kDevicePriority, kDevicePriorities},
   {kDMAAttrMemoryPriority, kMemoryPriority, kMemoryPriorities},
   {kDMAAttrFIFONotEmptyTripPoint, kNotEmptyTripPoint, kNotEmptyTripPoints},
   {kDMAAttrFIFONotFullTripPoint, kNotFullTripPoint, kNotFullTripPoints},
   {kDMAAttrPrefetch, kPrefetch, kIfEnabled},
   {kDMAAttrFIFO, kBypassFIFO, kIfDisabled},
};

constexpr tFieldRule kMemoryRules[]{
   {kDMAAttrMemoryStep, kStep, kSteps},
   {kDMAAttrMemoryBlockTransfers, kBlockTransfers, kIfTrue},
   {kDMAAttrMemoryRequestSource, kRequestSource, kRequestSources},
   {kDMAAttrMemoryRequestDelay, kRequestDelay, kDelays},
   {kDMAAttrMemoryRetryLimit, kRetryLimit, kRetryLimits},
};

constexpr tFieldRule kDeviceRules[]{
   {kDMAAttrDeviceStep, kStep, kSteps},
   {kDMAAttrDeviceBlockTransfers, kBlockTransfers, kIfTrue},
   {kDMAAttrDeviceRequestSource, kRequestSource, kRequestSources},
   {kDMAAttrDeviceRequestDelay, kRequestDelay, kDelays},
   {kDMAAttrDeviceRetryLimit, kRetryLimit, kRetryLimits},
};

constexpr tFieldRule kLinkRules[]{
   {kDMAAttrLinkStep, kStep, kLinkSteps},
   {kDMAAttrLinkBlockTransfers, kBlockTransfers, kIfTrue},
   {kDMAAttrLinkRequestSource, kRequestSource, kLinkRequestSources},
   {kDMAAttrLinkRequestDelay, kRequestDelay, kDelays},
   {kDMAAttrLinkRetryLimit, kRetryLimit, kRetryLimits},
   {kDMAAttrLinkPause, kPauseArmed, kIfTrue},
};

/// Each cause is enabled when the interrupt mask has one of the bits.
constexpr struct {
   u32 maskBits;
   u32 cause;
} kCauses[]{
   {kChipInterruptBits, nChannelCause::kMaster},
   {nDMAInterrupt::kBoundary, nChannelCause::kBoundary},
   {nDMAInterrupt::kPause, nChannelCause::kPause},
   {nDMAInterrupt::kTransferComplete, nChannelCause::kComplete},
   {nDMAInterrupt::kAuxiliary1, nChannelCause::kAuxiliary1},
   {nDMAInterrupt::kAuxiliary2, nChannelCause::kAuxiliary2},
   {nDMAInterrupt::kLink, nChannelCause::kLink},
   {nDMAInterrupt::kAuxiliary3, nChannelCause::kAuxiliary3},
};

} // namespace

/// A running or paused chip is using every word and descriptor that this would write, and the first word resets it.
/// So what was set meanwhile waits for the next start.
void tZANTFamilyChannel::_program(i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;
   if (_isMoving()) return status.set(kStatusTransferInProgress);
   if (_currentList->isEmpty() && !_clientSetLinkAddress) return status.set(kStatusNotPossible);

   _restoreList();
   _addressOffset = _valueOf(kDMAAttrPhysicalAddressOffset);
   if (_needsBuild || _hasAnyAttributesChanged()) {
      if (_isRing()) _prepareRing(status);
      if (status.failed()) return;

      _sglDump();
      if (_needsBuild || _haveSettingsChanged()) _buildDMACBits();
      _buildSharedSettings();
      _clearAllChangedAttributes();
      _needsBuild = false;
   }
   if (_isRing()) _closeRing();
   _installISR();

   // The chip starts at the first node, which the client may have replaced through the list since the last build.
   if (!_clientSetLinkAddress) _words.linkAddress = _currentList->begin()->getNodePhysicalAddress() + _addressOffset;

   // A device without the line leaves the client to poll. Otherwise a chip that raised an interrupt with no handler
   // would hold its shared line and its observers would never run, so a reservation that still fails fails the start.
   i32 reservation = kStatusSuccess;
   _reserveISRs(&reservation);
   if (reservation < kStatusSuccess && reservation != kStatusNotPresent) return status.set(reservation);

   // The pause lies at its sample of the list that this run goes through, wherever it lay when it was set.
   tStatus placed;
   _placePause(_valueOf(kDMAAttrPauseAtSample), placed);
   if (placed.failed()) _pausePosition = kNoPausePosition;

   // A pause and a resume change this pair behind the attributes' back.
   bool const reportsPauses = _valueOf(kDMAAttrInterruptMask) & nDMAInterrupt::kPause;
   _words.control = nChannelCause::withCause(_words.control, nChannelCause::kPause, reportsPauses);

   if (_allowsDARSnapshots) _deviceAddress = 0;
   _sendDMACBits();
   _hasFlushSettings = false;
   _forgetPositions();
}

void tZANTFamilyChannel::_buildDMACBits()
{
   _builtDirection = _valueOf(kDMAAttrDirection);
   _words.operation = nChannelCommand::kReset;

   _words.control = encode(*this, kControlRules);
   if (_needsHigherTripPoint && !_isInbound() && kNotFullTripPoint.of(_words.control) == kLowestTripPoint)
      _words.control = kNotFullTripPoint.replace(_words.control, kLowestTripPoint + 1);

   u32 const mask = _valueOf(kDMAAttrInterruptMask);
   for (auto const& [maskBits, cause] : kCauses)
      _words.control = nChannelCause::withCause(_words.control, cause, mask & maskBits);

   auto const width = [this](tDMAU32Attr side) { return kWidth(codeOf(kWidths, _valueOf(side))); };
   _words.memory = encode(*this, kMemoryRules) | width(kDMAAttrMemoryWidth);
   _words.memory |= kPauseArmed(_valueOf(kDMAAttrPauseAtSample) != 0);
   _words.device = encode(*this, kDeviceRules) | width(kDMAAttrDeviceWidth);
   _words.link = encode(*this, kLinkRules) | width(kDMAAttrLinkWidth);
}
