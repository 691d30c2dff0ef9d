// DMA channels and their observers.
//
//    iDMAChannel* channel = bus->reserveDMAResources(status);
//    channel->set(kDMAAttrBufferDestination, block, status);
//    channel->addObserver(tDMAObserverSpecification::forCompletion(observer), status);
//    channel->control(kDMAStart, status);
#pragma once

#include <qvzor/dmaAttributes.h>
#include <qvzor/int64.h>
#include <qvzor/legacyMemory.h>
#include <qvzor/status.h>

class iDMAChannel;

using tDMABlockReference = tPIMMtemplateBlockReference<char>;

enum tDMAControl : u32 {
   kDMAProgram = 0, ///< hands the attributes to the chip, and sets kDMAAttrTotalSamples to 0; a start does that too
   kDMAStart = 1,   ///< starts or resumes; kStatusNotPossible without a buffer
   kDMAPause = 2,   ///< kStatusNotPossible unless the chip stands at kDMAAttrPauseAtSample
   kDMAStop = 3,    ///< completion observers hear of it as of any other end
   /// Stops, restores the defaults and forgets the observers. The channel lets go of its buffers, so a start then
   /// answers kStatusNotPossible until one is set, although the buffer attributes still name the old blocks.
   kDMAReset = 4,
   /// Moves to memory what is left in a paused channel's FIFO. The stop of a running inbound transfer does so too, and
   /// that of a paused one does not.
   kDMAFlush = 5,
};

// While a channel runs or is paused, the chip walks its descriptors and holds the words it was programmed with. What
// each request does to it then:
//
//   request                                    running                          paused
//   ------------------------------------------ -------------------------------- --------------------------------------
//   kDMAStart; kDMARunning to kDMAAttrState    nothing: the transfer goes on    resumes the transfer
//   another value to kDMAAttrState             kStatusInvalidValue              kStatusInvalidValue
//   kDMAPause                                  pauses if the chip stands at     nothing: it stays paused
//                                              kDMAAttrPauseAtSample, else
//                                              kStatusNotPossible
//   kDMAStop, kDMAReset                        stops                            stops
//   kDMAFlush                                  kStatusTransferInProgress        moves the FIFO to memory, and stays
//                                                                               paused; a start then resumes, and
//                                                                               the transfer ends with every byte
//   kDMAAttrAppendedBuffer                     taken on, unless the chip has taken up the last descriptor; a
//                                              ring takes it on in its next lap, and goes on round through it
//   kDMAAttrPauseAtSample, moved ahead         taken on                         taken on
//   kDMAProgram; setting a buffer, the list,   kStatusTransferInProgress, and nothing changes: the chip
//   the transfer mode, the direction or a      finishes in the buffers that it started with
//   device address; adding or removing an
//   observer
//   the sample size, the widths, the ring      stored, but positions are reckoned by them at once: change
//   mode                                       them only while the channel is inactive
//   any other attribute                        stored; the chip takes it at the next start from the inactive
//                                              state
//
// Without a completion interrupt (one that kDMAAttrInterruptMask leaves out, or a device without the line) a channel
// stays running after its transfer has ended, until it is stopped.

// Observers run on a secondary-interrupt thread, where they may block, read attributes, and start or stop the channel.
// A start that cannot have that thread fails with what ran out, kStatusMemoryFull or kStatusOSError.
// The channel is inactive by the time its completion is reported, so that observer may set the next run's buffers. They
// cannot add or remove its observers, or reset or relinquish it: kStatusTransferInProgress. Nor can they delete its
// device, which stays, as a deletion that would wait for the caller does. The last release of its bus object from one
// of them takes effect once the observers of that interrupt have returned.

class iDMAErrorObserver {
public:
   virtual void observeDMAError(iDMAChannel& channel, i32 status) = 0;
};

class iDMASampleTransferredObserver {
public:
   virtual void observeDMASampleTransferred(iDMAChannel& channel, u64 sample) = 0;
};

class iDMAPauseObserver {
public:
   virtual void observeDMAPause(iDMAChannel& channel, u64 sample) = 0;
};

/// Completion is reported before the samples and errors of the same interrupt. Those samples are all that are left of
/// the ones asked for, up to the total at the end.
class iDMATransferCompleteObserver {
public:
   virtual void observeDMATransferComplete(iDMAChannel& channel) = 0;
};

/// The channels of the ZANT family accept these and never call them.
class iDMAInterruptObserver {
public:
   virtual void observeDMAInterrupt(iDMAChannel& channel) = 0;
};

enum tDMAObserverKind : u32 {
   kDMAObserveError = 1,
   kDMAObserveSampleTransferred = 2,
   kDMAObservePause = 3,
   kDMAObserveTransferComplete = 4,
   kDMAObserveInterrupt = 5,
};

/// Only the fields of the kind are read.
struct tDMAObserverSpecification {
   tDMAObserverKind kind{};
   union {
      iDMAErrorObserver* errorObserver = nullptr;
      iDMAPauseObserver* pauseObserver;
      iDMATransferCompleteObserver* transferCompleteObserver;
      iDMAInterruptObserver* interruptObserver;
   };
   u64 sample{};   ///< notify at exactly this sample; 0 for none
   u32 everyN = 0; ///< notify at each sample that leaves `phase` when divided by this; 0 for none
   u32 phase = 0;
   iDMASampleTransferredObserver* sampleObserver = nullptr;

   static tDMAObserverSpecification forErrors(iDMAErrorObserver& observer)
   {
      return {.kind = kDMAObserveError, .errorObserver = &observer};
   }

   static tDMAObserverSpecification forSample(iDMASampleTransferredObserver& observer, u64 sample)
   {
      return {kDMAObserveSampleTransferred, {}, sample, 0, 0, &observer};
   }

   static tDMAObserverSpecification forEveryN(iDMASampleTransferredObserver& observer, u32 everyN, u32 phase = 0)
   {
      return {kDMAObserveSampleTransferred, {}, {}, everyN, phase, &observer};
   }

   static tDMAObserverSpecification forPauses(iDMAPauseObserver& observer)
   {
      return {.kind = kDMAObservePause, .pauseObserver = &observer};
   }

   static tDMAObserverSpecification forCompletion(iDMATransferCompleteObserver& observer)
   {
      return {.kind = kDMAObserveTransferComplete, .transferCompleteObserver = &observer};
   }

   static tDMAObserverSpecification forInterrupts(iDMAInterruptObserver& observer)
   {
      return {.kind = kDMAObserveInterrupt, .interruptObserver = &observer};
   }
};

/// A channel that `iBus::reserveDMAResources` has handed out. It is for threads, and has no lock: one at a time sets it
/// up and controls it, while any may read the total. Once the device is gone, everything fails with kStatusDefunct.
///
/// An unknown attribute gives kWarningUnknownAttribute and a read-only one kWarningAttributeAccess; a read then
/// answers 0. Most values are checked only after they are stored, so a refused one can be read back.
class iDMAChannel {
public:
   /// A driver gives the channel back with `iBus::relinquishDMAResources`, never deletes it.
   virtual ~iDMAChannel();

   /// A start may spin until the chip has taken it up, and a reset until the observers have returned.
   /// Threads, and the channel's own observers, which may start and stop it but not reset it. kStatusInvalidAttribute
   /// for a code that `tDMAControl` lacks; the table above for a moving channel.
   virtual void control(tDMAControl code, i32* status) = 0;

   /// Threads, also the observers.
   virtual tDMAAttrVal get(tDMAAttr id, i32* status) = 0;
   /// Threads, also the observers.
   virtual u32 get(tDMAU32Attr id, i32* status) = 0;
   /// Threads, also the observers. kStatusBadSize for the total while kDMAAttrBytesPerSample is 0.
   virtual u64 get(tDMAU64Attr id, i32* status) = 0;
   /// Threads, also the observers.
   virtual tDMABlockReference get(tDMABlockRefAttr id, i32* status) = 0;
   /// Threads, also the observers.
   virtual void* get(u32 id, i32* status) = 0;

   /// Any level. The channel itself, also once it is a shell.
   virtual iDMAChannel* getMasterObject() = 0;

   /// Threads, also the observers. The table above says what a moving channel refuses with kStatusTransferInProgress.
   virtual void set(tDMAAttr id, tDMAAttrVal const& value, i32* status) = 0;
   /// Threads, also the observers.
   virtual void set(tDMAU32Attr id, u32 const& value, i32* status) = 0;
   /// Threads, also the observers.
   virtual void set(tDMAU64Attr id, u64 const& value, i32* status) = 0;
   /// Threads, also the observers.
   virtual void set(tDMABlockRefAttr id, tDMABlockReference const& value, i32* status) = 0;
   /// Threads, also the observers.
   virtual void set(u32 id, void* const& value, i32* status) = 0;

   /// kStatusTransferInProgress unless the channel is inactive, kStatusInvalidObject for a null observer. A sample
   /// observer marks its positions in the buffer: add it after the buffer is set, and again for each new buffer. The
   /// observer stays the caller's.
   /// Threads, not the observers; waits until the channel's last interrupt has been served. kStatusInvalidAttribute
   /// for an unknown kind.
   virtual void addObserver(tDMAObserverSpecification const& specification, i32* status) = 0;

   /// Removes the first equal registration, whatever its phase, and also under a negative status.
   /// kStatusTransferInProgress unless the channel is inactive.
   /// Threads, not the observers; waits as `addObserver` does. kStatusInvalidAttribute for an unknown kind.
   virtual void removeObserver(tDMAObserverSpecification const& specification, i32* status) = 0;
};

/// A plain function as an observer. A null function is not called.
template <typename... tArguments>
struct tDMACallback {
   void (*function)(iDMAChannel* channel, void* context, tArguments...) = nullptr;
   void* context = nullptr;

   void operator()(iDMAChannel& channel, tArguments... arguments) const
   {
      if (function) function(&channel, context, arguments...);
   }
};

using tDMAErrorCallback = tDMACallback<i32>;
using tDMAPauseCallback = tDMACallback<u64>;
using tDMATransferCompleteCallback = tDMACallback<>;
using tDMAInterruptCallback = tDMACallback<>;

struct tDMASampleTransferredCallback {
   void (*function)(iDMAChannel* channel, void* context, u64 sample) = nullptr;
   void* context = nullptr;
   u64 sample{}; ///< used only when `everyN` is 0
   u32 everyN = 0;
   u32 phase = 0;
};

// Each function answers a null channel with kStatusInvalidObject, and does nothing else.
extern "C" {
void iDMAChannel_control(iDMAChannel* channel, tDMAControl code, i32* status);

tDMAAttrVal iDMAChannel_getDMAAttr(iDMAChannel* channel, tDMAAttr id, i32* status);
u32 iDMAChannel_getU32(iDMAChannel* channel, tDMAU32Attr id, i32* status);
std::uint64_t iDMAChannel_getU64(iDMAChannel* channel, tDMAU64Attr id, i32* status);
u32 iDMAChannel_getBlockRef(iDMAChannel* channel, tDMABlockRefAttr id, i32* status);
void* iDMAChannel_getVoid(iDMAChannel* channel, u32 id, i32* status);

void iDMAChannel_setDMAAttr(iDMAChannel* channel, tDMAAttr id, tDMAAttrVal value, i32* status);
void iDMAChannel_setU32(iDMAChannel* channel, tDMAU32Attr id, u32 value, i32* status);
void iDMAChannel_setU64(iDMAChannel* channel, tDMAU64Attr id, u64 value, i32* status);
void iDMAChannel_setBlockRef(iDMAChannel* channel, tDMABlockRefAttr id, u32 blockHandle, i32* status);
void iDMAChannel_setVoid(iDMAChannel* channel, u32 id, void* value, i32* status);

// Adding stores a handle, or null when it fails (kStatusInvalidObject for a null callback record or handle). Each
// handle must be given to the matching remove function, also after a reset or when the device is gone; that frees and
// clears it, unless the channel refuses because it is in use.

void iDMAChannel_addErrorObserver(iDMAChannel* channel, tDMAErrorCallback const* callback, void** handle, i32* status);
void iDMAChannel_addSampleTransferredObserver(iDMAChannel* channel, tDMASampleTransferredCallback const* callback,
                                              void** handle, i32* status);
void iDMAChannel_addPauseObserver(iDMAChannel* channel, tDMAPauseCallback const* callback, void** handle, i32* status);
void iDMAChannel_addTransferCompleteObserver(iDMAChannel* channel, tDMATransferCompleteCallback const* callback,
                                             void** handle, i32* status);
void iDMAChannel_addInterruptObserver(iDMAChannel* channel, tDMAInterruptCallback const* callback, void** handle,
                                      i32* status);

// The handle alone says what to remove; `callback` is not read.

void iDMAChannel_removeErrorObserver(iDMAChannel* channel, tDMAErrorCallback const* callback, void** handle,
                                     i32* status);
void iDMAChannel_removeSampleTransferredObserver(iDMAChannel* channel, tDMASampleTransferredCallback const* callback,
                                                 void** handle, i32* status);
void iDMAChannel_removePauseObserver(iDMAChannel* channel, tDMAPauseCallback const* callback, void** handle,
                                     i32* status);
void iDMAChannel_removeTransferCompleteObserver(iDMAChannel* channel, tDMATransferCompleteCallback const* callback,
                                                void** handle, i32* status);
void iDMAChannel_removeInterruptObserver(iDMAChannel* channel, tDMAInterruptCallback const* callback, void** handle,
                                         i32* status);
}
