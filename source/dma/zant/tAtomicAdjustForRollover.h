/*
 * Runs a channel's rollover adjustment as one atomic operation of the bus: run() hands the object
 * to the bus, whose call of operateAtomically() does the work.
 */
#pragma once

#include <qvzor/core/tZANTFamilyChannel.h>

class tZANTFamilyChannel::tAtomicAdjustForRollover final : public iBusAtomicOperation {
public:
   tAtomicAdjustForRollover(tZANTFamilyChannel& channel, u64 earlier, u64& total)
      : _channel{channel}, _earlier{earlier}, _total{total}
   {}

   void run() { _channel._bus->runAtomicOperation(*this, nullptr); }

   i32 operateAtomically() override
   {
      _channel._adjustForRollover(_earlier, _total);
      return kStatusSuccess;
   }

private:
   tZANTFamilyChannel& _channel;
   u64 _earlier;
   /* A reference, so the adjusted total lands in the caller's own variable, which must outlive the
      object. */
   u64& _total;
};
