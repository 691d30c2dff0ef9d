/*
 * Drives a DMA channel of a two-channel chip whose registers are reached 16 bits at a time, on top
 * of the family channel. The family's build fills _words, this class adds ports, cycles and
 * bursts, and _sendDMACBits writes each word as two halves. Reading the DAR also takes several
 * accesses, so _readDAR has to allow for a carry between them. When asked to, the class also cuts
 * the nodes of a new scatter-gather list to the chip's granule, if the transfer reads through the
 * bridge.
 */
#include <qvzor/core/tZANTChannel.h>

#include "bus/flavor/zantRegisters.h"
#include "dma/zant/attributeSupport.h"
#include "dma/zant/channelRegisters.h"

using namespace nChannelRegister;
using namespace nSideConfig;

namespace {

constexpr u32 kChannelCount = 2;

/// In the granule register: the granule in bytes, or 0 for the large one.
constexpr tField kGranule{.shift = 6, .bits = 2};
constexpr u32 kLargeGranule = 0x8000;

/// In the burst register.
constexpr tField kBurstLength{.shift = 6, .bits = 2};
constexpr u32 kDMABurstLength = 2;

constexpr tAttributeSetting kDefaults[]{
   {kDMAAttrBurstMode, kDMABurstOff},        {kDMAAttrMemoryBlockTransfers, kDMATrue},
   {kDMAAttrMemoryPort, kDMAPortBridge},     {kDMAAttrMemoryCycle, kDMACycleLongAddress},
   {kDMAAttrDeviceBlockTransfers, kDMATrue}, {kDMAAttrLinkBlockTransfers, kDMATrue},
   {kDMAAttrLinkPort, kDMAPortBridge},       {kDMAAttrLinkCycle, kDMACycleLongAddress},
};

// Raw cycle bits that a client can add to the coded cycle. They are registered and reset to 0,
// which leaves the code as it is.
constexpr tDMAU32Attr kCycleBits[]{kDMAAttrDeviceCycleBits, kDMAAttrMemoryCycleBits};

constexpr tFieldCode kPorts[]{{kDMAPortDevice, 1}, {kDMAPortBridge, 2}, {kDMAPortAuxiliary, 3}};

constexpr tFieldCode kCycles[]{
   {kDMACycleRegister, 0x01},    {kDMACycleShortAddress, 0x29},       {kDMACycleMediumAddress, 0x39},
   {kDMACycleLongAddress, 0x09}, {kDMACycleMediumAddressBlock, 0x3B}, {kDMACycleLongAddressBlock, 0x0B},
   {kDMACycleWideBlock, 0x08},
};

constexpr tFieldRule kMemoryRules[]{{kDMAAttrMemoryPort, kPort, kPorts}, {kDMAAttrMemoryCycle, kCycle, kCycles}};
constexpr tFieldRule kDeviceRules[]{{kDMAAttrDevicePort, kPort, kPorts}, {kDMAAttrDeviceCycle, kCycle, kCycles}};
constexpr tFieldRule kLinkRules[]{{kDMAAttrLinkPort, kPort, kPorts}, {kDMAAttrLinkCycle, kCycle, kCycles}};

/// Where a node must be cut, or 0. A small granule leaves a multiple of itself in front, the large one just itself.
u32 splitOffsetOf(u32 size, u32 granule)
{
   // Self-configuration nodes are left whole, and a node no larger than the granule needs no cut.
   // With a granule of 2, a node of 101 bytes is cut at 100, and the last byte gets a node of its
   // own.
   if (size == iSGLNode::kSelfConfigSize || size <= granule) return 0;
   // A node of 0x18000 bytes is cut at 0x8000, not at its last multiple, so a long node is cut
   // several times.
   if (granule == kLargeGranule) return granule;
   return size % granule == 0 ? 0 : size - size % granule;
}

} // namespace

tZANTChannel::tZANTChannel(iBus* bus, u32 channel, u32 request, u32 features, u32 darPresent, i32* status)
   : tZANTFamilyChannel{bus, channel, request, features, darPresent, status}
{
   _registerChipAttributes(status);
   if (channel >= kChannelCount) tStatus{status}.set(kStatusNotPresent);
   _finishConstruction(status);
}

tZANTChannel::~tZANTChannel() = default;

void tZANTChannel::_registerChipAttributes(i32* status)
{
   registerAll(*this, kDefaults, status);
   _registerAttribute(kDMAAttrChipFlavor, kDMAOlderChip, status, nDMAAccess::kReadOnly);
   for (tDMAU32Attr const id : kCycleBits) _registerAttribute(id, 0, status);
}

// The family's attributes come back first, then the chip's, and the reset runs last, as in
// construction.
void tZANTChannel::_release(i32* status)
{
   tZANTFamilyChannel::_release(status);
   _registerChipAttributes(status);
   control(kDMAReset, status);
}

void tZANTChannel::_setDefaults(i32* callerStatus)
{
   // A separate status lets the defaults be set even when the caller arrives with an error.
   tStatus status;
   tZANTFamilyChannel::_setDefaults(status);
   setAll(*this, kDefaults, status);
   for (tDMAU32Attr const id : kCycleBits) _set(id, 0, status);
   tStatus{callerStatus}.set(status.code());
}

void tZANTChannel::_buildDMACBits()
{
   tZANTFamilyChannel::_buildDMACBits();

   bool const bursts = _valueOf(kDMAAttrBurstMode) == kDMABurstOn;
   // The raw bits are combined with the coded cycle by OR, so they can add bits to it but not
   // remove them: a long address cycle, 0x09, with raw bits 0x02 gives 0x0B, the code of the long
   // address block cycle.
   _words.memory |= kBurst(bursts) | encode(*this, kMemoryRules) | kCycle(_valueOf(kDMAAttrMemoryCycleBits));
   _words.device |= kBurst(bursts) | encode(*this, kDeviceRules) | kCycle(_valueOf(kDMAAttrDeviceCycleBits));
   // The link side takes neither the burst bit nor raw cycle bits.
   _words.link |= encode(*this, kLinkRules);
}

void tZANTChannel::_buildSharedSettings()
{
   // The burst register belongs to the whole chip. Only its length field is replaced, and with
   // bursts off it is not touched, so the other channel's setting survives.
   if (_valueOf(kDMAAttrBurstMode) == kDMABurstOn)
      _writeChip16(nZantRegister::kBurst, kBurstLength.replace(_readChip16(nZantRegister::kBurst), kDMABurstLength));
}

// The upper half goes to the offset itself and the lower half behind it: 0x00012345 is written as
// 0x0001 and then 0x2345. Between the two writes the register holds a mixture of old and new.
void tZANTChannel::_writeHalves(u32 offset, u32 value)
{
   _write16(offset, upperHalf(value));
   _write16(offset + kLowerHalf, lowerHalf(value));
}

void tZANTChannel::_sendDMACBits()
{
   _writeHalves(kOperation, _words.operation);
   // Skipped when the memory word does not arm the pause, as the position would have no use.
   if (kPauseArmed.of(_words.memory)) _writeHalves(kPausePosition, _getPausePosition());
   _writeHalves(kControl, _words.control & ~nChannelCause::kMaster);
   _writeHalves(kMemoryConfig, _words.memory);
   _writeHalves(kDeviceConfig, _words.device);
   _writeHalves(kDAR, _deviceAddress);
   _writeHalves(kLinkConfig, _words.link);
   _writeHalves(kLinkAddress, _words.linkAddress);
}

/// When the lower half has carried between the reads, the moment of the carry is a value that the DAR really had.
u32 tZANTChannel::_readDAR()
{
   // If the DAR moves from 0x0001FFFE to 0x00020002 during the reads, the upper half reads 1 and
   // then 2. The lower half may come from either side of the carry, and 2 joined with 0xFFFE would
   // be far too high, so the result is 0x00020000.
   u32 const upperBefore = _read16(kDAR);
   u32 const lower = _read16(kDAR + kLowerHalf);
   u32 const upper = _read16(kDAR);
   return joinHalves(upper, upper == upperBefore ? lower : 0);
}

bool tZANTChannel::_readsThroughBridge()
{
   // What counts is the side that is read: memory when data goes out to the device, the device
   // when it comes in. Any other direction answers false, so its list is not split.
   switch (_valueOf(kDMAAttrDirection)) {
   case kDMAMemoryToDevice: return _valueOf(kDMAAttrMemoryPort) == kDMAPortBridge;
   case kDMADeviceToMemory: return _valueOf(kDMAAttrDevicePort) == kDMAPortBridge;
   default: return false;
   }
}

void tZANTChannel::_makeScatterGatherList(tDMABlockReference block, i32* callerStatus)
{
   tStatus status{callerStatus};
   tZANTFamilyChannel::_makeScatterGatherList(block, status);
   // The family must have built the list before it can be cut, and a failed build leaves nothing
   // to walk.
   if (status.failed() || _valueOf(kDMAAttrSplitToGranule) != kDMAEnabled) return;

   u32 const code = kGranule.of(_readChip16(nZantRegister::kGranule));
   if (!_readsThroughBridge()) return;

   // The iterator advances only past a node that needs no cut. After a split the loop measures
   // again: a front part yields 0 and is passed, while a remainder may be cut once more. A failed
   // split ends the loop through the status.
   for (tSGLIterator node = _currentList->begin(); !node.isEnd() && status.succeeded();) {
      u32 const offset = splitOffsetOf(node->getSize(), code == 0 ? kLargeGranule : code);
      if (offset == 0)
         ++node;
      else
         _currentList->splitNode(node, offset, status);
   }
}
