#pragma once

#include <qvzor/atomic.h>
#include <qvzor/dma.h>
#include <qvzor/msgQ.h>
#include <qvzor/thread.h>

/// One run of samples through a DMA ring. The channel's observer only passes each new position to a message queue, and
/// a thread of the driver's own takes the samples out of the ring.
class tAcquisition final : iDMASampleTransferredObserver, iDMAErrorObserver, iThread {
public:
   tAcquisition(u32 samples, tStatus& status);

   /// The channel must have been reset.
   ~tAcquisition() override;

   void start(iDMAChannel& channel, tStatus& status);

   /// Waits for the end, and answers how many samples were found correct.
   u32 wait(tStatus& status);

   /// Ends the run early, with this status unless it has failed already.
   void end(i32 reason);

private:
   void observeDMASampleTransferred(iDMAChannel& channel, u64 sample) override;
   void observeDMAError(iDMAChannel&, i32 status) override { end(status); }
   u32 threadMain(iThreadController*) override;
   void _checkUpTo(u64 position, tStatus& status);

   u32 const _samples;
   u32 _checked = 0;
   tSyncAtomicI32 _reasonToEnd{kStatusSuccess};
   tDMABlockReference _ring;
   iMsgQRead* _reader = nullptr;
   iMsgQWrite* _writer = nullptr;
   iThreadController* _thread = nullptr;
};
