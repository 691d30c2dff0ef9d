/*
 * Drives a DMA channel whose registers are written as whole 32-bit words, on top of the family
 * channel that supplies the states and the flush. Construction registers the chip's attributes,
 * checks the channel number, sets up three chip-wide registers and then lets the family map the
 * channel's own registers and reset it. For a transfer, _buildDMACBits composes _words and
 * _sendDMACBits writes them out, so the build has to come first. The read command and the link
 * burst bypass those words: their setters write chip-wide registers at once, and only on chips
 * that have them.
 */
#include <qvzor/core/tMiniZANTChannel.h>

#include "bus/flavor/chipIdentifiers.h"
#include "bus/flavor/zantRegisters.h"
#include "dma/zant/attributeSupport.h"
#include "dma/zant/channelRegisters.h"

#include <algorithm>

using namespace nChannelRegister;
using namespace nSideConfig;

namespace {

// What DMA needs of three global registers.
constexpr u32 kAllRequestLinesEnabled = 0xFF00;
constexpr u32 kEarlyRelease = 0x10;
// _prepareChip clears the early release bit on revisions 0 to 3; from revision 4 on it leaves the
// register as found.
constexpr u32 kLastRevisionWithoutEarlyRelease = 3;
constexpr u32 kMasterEnabled = 0x600;

constexpr tField kReadCommand{.shift = 12, .bits = 2};
constexpr u32 kReadCommandPolls = 11;
constexpr tFieldCode kReadCommands[]{
   {kDMAReadCommandDefault, 0}, {kDMAReadCommandSingle, 1}, {kDMAReadCommandLine, 2}, {kDMAReadCommandMultiple, 3}};

constexpr u32 kFirstSteppingWithLinkBurst = 3;
constexpr tFieldCode kLinkBursts[]{{kDMALinkBurstShort, 4}, {kDMALinkBurstLong, 8}};

constexpr tFieldCode kPorts[]{{kDMAPortDevice, 1}};
constexpr tFieldCode kCycles[]{{kDMACycleRegister, 1}};

constexpr tFieldRule kMemoryRules[]{{kDMAAttrMemoryPort, kPort, kPorts}, {kDMAAttrMemoryCycle, kCycle, kCycles}};
constexpr tFieldRule kDeviceRules[]{{kDMAAttrDevicePort, kPort, kPorts}, {kDMAAttrDeviceCycle, kCycle, kCycles}};
constexpr tFieldRule kLinkRules[]{{kDMAAttrLinkPort, kPort, kPorts}, {kDMAAttrLinkCycle, kCycle, kCycles}};

bool isAmong(std::span<u32 const> chips, u32 chipID) { return std::ranges::find(chips, chipID) != chips.end(); }

} // namespace

tMiniZANTChannel::tMiniZANTChannel(iBus* bus, u32 channel, u32 request, u32 features, u32 darPresent, i32* callerStatus)
   : tZANTFamilyChannel{bus, channel, request, features, darPresent, callerStatus}
{
   tStatus status{callerStatus};
   _registerChipAttributes(status);

   // A count of 0 sets no limit. With a count of 8, channels 0 to 7 pass and channel 8 is refused.
   u32 const channelCount = bus->get(kBusAttributeDMAChannelCount, status);
   if (channelCount != 0 && channel >= channelCount) status.set(kStatusNotPresent);
   // A refused channel must not change registers that the other channels share.
   if (status.succeeded()) _prepareChip();
   _finishConstruction(status);
}

tMiniZANTChannel::~tMiniZANTChannel() = default;

/// The read command and the link burst are registered as the chip's defaults, whatever it holds: they reach it only
/// when they are set.
void tMiniZANTChannel::_registerChipAttributes(i32* status)
{
   using namespace nDMAAccess;
   _registerAttribute(kDMAAttrChipFlavor, kDMANewerChip, status, kReadOnly);
   _registerAttribute(kDMAAttrReadCommand, kDMAReadCommandDefault, status, kAll, nullptr, nullptr, nullptr,
                      onSet<&tMiniZANTChannel::_setReadCommand>);
   _registerAttribute(kDMAAttrLinkBurst, kDMALinkBurstShort, status, kAll, nullptr, nullptr, nullptr,
                      onSet<&tMiniZANTChannel::_setLinkBurst>);
}

// Follows the order of construction: the family's attributes, then the chip's, then the reset,
// which comes last so that it finds all of them registered.
void tMiniZANTChannel::_release(i32* status)
{
   tZANTFamilyChannel::_release(status);
   _registerChipAttributes(status);
   control(kDMAReset, status);
}

void tMiniZANTChannel::_prepareChip()
{
   using namespace nZantRegister;
   // Each register is read, changed in the bits DMA needs and written back, so that its other bits
   // keep their values.
   _writeChip32(kRequestControl, _readChip32(kRequestControl) | kAllRequestLinesEnabled);
   if (nChipID::kRevision.of(_readChip32(kChipID)) <= kLastRevisionWithoutEarlyRelease)
      _writeChip32(kArbitration, _readChip32(kArbitration) & ~kEarlyRelease);
   _writeChip32(kMasterControl, _readChip32(kMasterControl) | kMasterEnabled);
}

void tMiniZANTChannel::_setDefaults(i32* callerStatus)
{
   // The defaults are set under a status of their own, so an error the caller already carries does
   // not keep them from being set. The outcome is handed over at the end.
   tStatus status;
   tZANTFamilyChannel::_setDefaults(status);
   setAll(*this, kHostPortSettings, status);
   tStatus{callerStatus}.set(status.code());
}

void tMiniZANTChannel::_buildDMACBits()
{
   // The family's build has to run first: the chip's codes are added with OR, which can set bits
   // but not clear them, so the port and cycle fields must still be 0 here.
   tZANTFamilyChannel::_buildDMACBits();
   _words.memory |= encode(*this, kMemoryRules);
   _words.device |= encode(*this, kDeviceRules);
   _words.link |= encode(*this, kLinkRules);
}

void tMiniZANTChannel::_sendDMACBits()
{
   _write32(kOperation, _words.operation);
   // The pause position is written only when the memory word arms the pause; otherwise the
   // register keeps its old content, which then has no effect on this transfer.
   if (kPauseArmed.of(_words.memory)) _write32(kPausePosition, _getPausePosition());
   _write32(kDAR, _deviceAddress);
   // The control word goes out with its master bit cleared, whatever _words holds.
   _write32(kControl, _words.control & ~nChannelCause::kMaster);
   _write32(kMemoryConfig, _words.memory);
   _write32(kDeviceConfig, _words.device);
   _write32(kLinkConfig, _words.link);
   _write32(kLinkAddress, _words.linkAddress);
}

/// An unknown command is refused, and the chip falls back to the default.
void tMiniZANTChannel::_setReadCommand(tDMAAttrVal command, i32* callerStatus)
{
   tStatus status{callerStatus};
   u32 const chipID = _readChip32(nZantRegister::kChipID);
   // The channel count field is masked out of the identifier, so chips that differ only in their
   // number of channels match the same entry.
   if (!isAmong(nChipID::kWithReadCommand, chipID & ~nChipID::kChannelCount.mask()))
      return status.set(kStatusNotSupported);

   // The upper half reads 0 until the register is ready.
   u32 word = 0;
   // The word starts at 0, so at least one read is made. The loop ends at the first word with a
   // nonzero upper half: a register that is ready on the third read costs three reads. The limit
   // keeps an unready one from blocking the caller.
   for (u32 poll = 0; poll < kReadCommandPolls && upperHalf(word) == 0; ++poll)
      word = _readChip32(nZantRegister::kReadCommand);

   // There is no return here: the status reports the error while the write below still takes
   // place.
   if (!findCode(kReadCommands, command)) status.set(kStatusInvalidValue);
   _writeChip32(nZantRegister::kReadCommand, kReadCommand.replace(word, codeOf(kReadCommands, command)));
}

void tMiniZANTChannel::_setLinkBurst(tDMAAttrVal burst, i32* callerStatus)
{
   tStatus status{callerStatus};
   u32 const chipID = _readChip32(nZantRegister::kChipID);
   // Both tests must pass: the stepping must be 3 or higher, and the identifier, reduced to the
   // bits of the newer chip mask, must be in the list.
   if (nChipID::kStepping.of(chipID) < kFirstSteppingWithLinkBurst ||
       !isAmong(nChipID::kWithLinkBurst, chipID & nChipID::kNewerChipMask))
      return status.set(kStatusNotSupported);

   tFieldCode const* const length = findCode(kLinkBursts, burst);
   // Unlike an unknown read command, an unknown burst length leaves the register untouched.
   if (!length) return status.set(kStatusInvalidValue);
   _writeChip32(nZantRegister::kLinkBurst, length->code);
}
