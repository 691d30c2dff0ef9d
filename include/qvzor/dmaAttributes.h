// The attributes of DMA channels, and their values.
//
// Those from 0x10000 up belong to the ZANT family of controllers. A value in brackets is the one after a reset.
#pragma once

#include <qvzor/types.h>

/// Attributes that take a `tDMAAttrVal`.
enum tDMAAttr : u32 {
   kDMAAttrRingMode = 0,         ///< kDMATrue: the transfer goes round the buffer until it is stopped [kDMAFalse]
   kDMAAttrControllerFamily = 1, ///< read only
   kDMAAttrState = 2,            ///< kDMAInactive, kDMAPaused or kDMARunning; written only to resume (see dma.h)
   kDMAAttrCanPause = 3,         ///< read only
   kDMAAttrCanScatterGather = 4, ///< read only
   kDMAAttrCanRing = 5,          ///< read only
   kDMAAttrDirection = 6,        ///< follows from the buffer or device address that was set last

   kDMAAttrSnapshotMethod = 0x10009,  ///< the register that positions are taken from; chosen with the buffer unless set
   kDMAAttrChipFlavor = 0x1000A,      ///< read only
   kDMAAttrTransferMode = 0x1000B,    ///< the descriptor format; set it before the buffer [kDMAShortDescriptors]
   kDMAAttrCacheSelfConfig = 0x10023, ///< kDMATrue: the chip loads its ELC block from RAM instead of the ROM
   kDMAAttrStopAbortTimer = 0x10024,  ///< kDMATrue: a start comes no sooner than 1 ms after a stop
   kDMAAttrSpare = 0x10021,           ///< kept, and without effect

   // The control word.
   kDMAAttrMemoryPriority = 0x10001,
   kDMAAttrDevicePriority = 0x10002,
   kDMAAttrFIFO = 0x10003, ///< [kDMAEnabled]
   kDMAAttrFIFONotFullTripPoint = 0x10004,
   kDMAAttrFIFONotEmptyTripPoint = 0x10005,
   kDMAAttrPrefetch = 0x10022, ///< [kDMAEnabled]

   // A channel has three sides, each with the same settings: memory, the device, and the descriptor chain.
   kDMAAttrMemoryRetryLimit = 0x1000C,
   kDMAAttrMemoryRequestDelay = 0x1000D,
   kDMAAttrMemoryRequestSource = 0x1000E,
   kDMAAttrMemoryBlockTransfers = 0x1000F,
   kDMAAttrMemoryStep = 0x10010,
   kDMAAttrMemoryPort = 0x10011,
   kDMAAttrMemoryCycle = 0x10012,

   kDMAAttrDeviceRetryLimit = 0x10013,
   kDMAAttrDeviceRequestDelay = 0x10007,
   kDMAAttrDeviceRequestSource = 0x10006, ///< the channel's own request line, free-running or paced
   kDMAAttrDeviceBlockTransfers = 0x10014,
   kDMAAttrDeviceStep = 0x10015,
   kDMAAttrDevicePort = 0x10016,
   kDMAAttrDeviceCycle = 0x10017,

   kDMAAttrLinkPause = 0x10018,
   kDMAAttrLinkRetryLimit = 0x10019,
   kDMAAttrLinkRequestDelay = 0x1001A,
   kDMAAttrLinkRequestSource = 0x1001B, ///< free-running or paced
   kDMAAttrLinkBlockTransfers = 0x1001C,
   kDMAAttrLinkStep = 0x1001D, ///< fixed, or one up or down
   kDMAAttrLinkPort = 0x1001E,
   kDMAAttrLinkCycle = 0x1001F,

   // The older chip.
   kDMAAttrBurstMode = 0x10000,
   kDMAAttrSplitToGranule = 0x10020, ///< kDMAEnabled: a buffer set afterwards is cut to suit the chip [kDMADisabled]

   // The newer chip. These reach it when they are set, and outlast a reset. Not every revision has them.
   kDMAAttrReadCommand = 0x10025,
   kDMAAttrLinkBurst = 0x10026,
};

enum tDMAAttrVal : u32 {
   kDMAFalse = 0,
   kDMATrue = 1,

   kDMAInactive = 2,
   kDMAPaused = 3,
   kDMARunning = 4,

   kDMANoDirection = 0,
   kDMADeviceToMemory = 5,
   kDMAMemoryToDevice = 6,

   kDMANoFamily = 0,
   kDMAFamilyZANT = 8,

   kDMABurstOff = 0x10000,
   kDMABurstOn = 0x10001,

   kDMAMemoryPriorityLowest = 0x10002,
   kDMAMemoryPriorityNormal = 0x10003,
   kDMAMemoryPriorityLow = 0x10004,
   kDMAMemoryPriorityHigh = 0x10005,
   kDMAMemoryPriorityHighest = 0x10006,

   kDMADevicePriorityLowest = 0x10007,
   kDMADevicePriorityNormal = 0x10008,
   kDMADevicePriorityLow = 0x10009,
   kDMADevicePriorityHigh = 0x1000A,
   kDMADevicePriorityHighest = 0x1000B,

   kDMAEnabled = 0x1000C,
   kDMADisabled = 0x1000D, ///< as a request source: that side is halted

   kDMATripPointDefault = 0x1000E,
   kDMATripPoint1 = 0x1000F,
   kDMATripPoint2,
   kDMATripPoint3,
   kDMATripPoint4,
   kDMATripPoint5,

   kDMARequestLine0 = 0x10014,
   kDMARequestLine1,
   kDMARequestLine2,
   kDMARequestLine3,
   kDMARequestLine4 = 0x10049,
   kDMARequestLine5,
   kDMARequestLine6,
   kDMARequestLine7,
   kDMARequestFreeRunning = 0x10018,
   kDMARequestPaced = 0x10019,

   kDMADelayNone = 0x1001A,
   kDMADelayShort = 0x1001B,
   kDMADelayMedium = 0x1001C,
   kDMADelayLong = 0x1001D,
   kDMADelayDefault = 0x1001E,

   kDMASnapshotDAR = 0x1001F, ///< the device address register; not with a device address of the client's
   kDMASnapshotMAR = 0x10020, ///< the memory address register

   kDMAUnknownChip = 0,
   kDMANewerChip = 0x10021,
   kDMAOlderChip = 0x10022,

   kDMAShortDescriptors = 0x10023,
   kDMALongDescriptors = 0x10024,

   kDMARetryLimit0 = 0x10025,
   kDMARetryLimit1,
   kDMARetryLimit2,
   kDMARetryLimit3,
   kDMARetryLimit4,
   kDMARetryLimit5,
   kDMARetryLimit6,
   kDMARetryLimit7,

   // How a side's address moves after each transfer.
   kDMAStepFixed = 0x1002D,
   kDMAStepUp1 = 0x1002E,
   kDMAStepUp2,
   kDMAStepUp3,
   kDMAStepUp4,
   kDMAStepUp5,
   kDMAStepUp6,
   kDMAStepUp7,
   kDMAStepDown1 = 0x10035,
   kDMAStepDown2,
   kDMAStepDown3,
   kDMAStepDown4,
   kDMAStepDown5,
   kDMAStepDown6,
   kDMAStepDown7,

   // The chip's port that a side uses. The newer chip has the first two.
   kDMAPortHost = 0x1003C,
   kDMAPortDevice = 0x1003D,
   kDMAPortBridge = 0x1003E,
   kDMAPortAuxiliary = 0x1003F,

   // The bus cycles that a side runs on its port. The newer chip has the first two.
   kDMACyclePlain = 0x10040,
   kDMACycleRegister = 0x10041,
   kDMACycleShortAddress = 0x10042,
   kDMACycleMediumAddress = 0x10043,
   kDMACycleLongAddress = 0x10044,
   kDMACycleMediumAddressBlock = 0x10045,
   kDMACycleLongAddressBlock = 0x10046,
   kDMACycleWideBlock = 0x10047,

   kDMAReadCommandDefault = 0x1004D,
   kDMAReadCommandSingle = 0x1004E,
   kDMAReadCommandLine = 0x1004F,
   kDMAReadCommandMultiple = 0x10050,

   kDMALinkBurstShort = 0,
   kDMALinkBurstLong = 1,
};

enum tDMAU32Attr : u32 {
   kDMAAttrBytesPerSample = 0, ///< [2]
   /// 1, 2 or 4: sets the next two. Making them differ sets it to 0, where it stays, also once they are made equal
   /// again, until it is set itself. [2]
   kDMAAttrBytesPerTransfer = 1,
   kDMAAttrDeviceWidth = 2,
   kDMAAttrMemoryWidth = 3,
   kDMAAttrChannelNumber = 4,         ///< read only
   kDMAAttrHardwareSource = 5,        ///< a device address to read from
   kDMAAttrHardwareDestination = 6,   ///< a device address to write to
   kDMAAttrPhysicalAddressOffset = 7, ///< added to every memory address that the chip is given; outlasts a reset
   kDMAAttrBufferBytes = 8,           ///< follows the buffers; a client with a list of its own sets it

   kDMAAttrBytesLeftInFIFO = 0x10000, ///< read only
   /// `nDMAInterrupt` bits. Adding an observer sets those that it needs, and so does a start of a ring that the MAR
   /// counts: each lap must raise an event.
   kDMAAttrInterruptMask = 0x10001,
   kDMAAttrLinkAddress = 0x10002, ///< the first descriptor of a chain that the client has built without a list
   kDMAAttrLinkWidth = 0x10003,   ///< [4]

   // The older chip: six more bits for the side's cycle code.
   kDMAAttrDeviceCycleBits = 0x20001,
   kDMAAttrMemoryCycleBits = 0x20002,
};

enum tDMAU64Attr : u32 {
   /// 0 for none. The pause is armed by a start from the inactive state, and can then be moved ahead at any time. It
   /// falls at its sample of the list that the run goes through, also after buffers are set or appended.
   kDMAAttrPauseAtSample = 0,
   /// Transferred since the channel was started from the inactive state or programmed, each of which sets it to 0.
   /// Within a run it never goes back.
   kDMAAttrTotalSamples = 1,
};

/// The blocks must be page-locked, and stay so while the channel uses them. A buffer is set only while the channel is
/// inactive, else kStatusTransferInProgress; from a completion observer it serves the next start.
enum tDMABlockRefAttr : u32 {
   kDMAAttrBufferSource = 0,
   kDMAAttrBufferDestination = 1,
   kDMAAttrAppendedBuffer = 2, ///< adds a block after those already set
};

// Attributes that take a pointer.

/// The `iSGL` that the channel runs. A list of the client's must have the format of the transfer mode. Set only while
/// the channel is inactive, else kStatusTransferInProgress.
inline constexpr u32 kDMAAttrScatterGatherList = 0;

/// An interrupt-level `iSync`. From the first read until a reset, observers are called with it held.
inline constexpr u32 kDMAAttrSecondaryISRLock = 0x10;

/// The bits of kDMAAttrInterruptMask. The channel itself has no use for the three auxiliary causes.
namespace nDMAInterrupt {
inline constexpr u32 kBoundary = 0x01; ///< acknowledged, and reported to nobody
inline constexpr u32 kPause = 0x02;
inline constexpr u32 kTransferComplete = 0x04;
inline constexpr u32 kAuxiliary1 = 0x08;
inline constexpr u32 kAuxiliary2 = 0x10;
inline constexpr u32 kLink = 0x20; ///< the end of each data descriptor
inline constexpr u32 kAuxiliary3 = 0x40;
inline constexpr u32 kELC = 0x80;  ///< the device's event for a self-configuration descriptor
inline constexpr u32 kDAR = 0x100; ///< the device's event that keeps the total right past 4 GiB
} // namespace nDMAInterrupt
