// A bus object's books on DMA. They change under the bus manager's lock.
#pragma once

#include <qvzor/core/busHeap.h>

class iDMAChannel;

/// A mark of ownership, filed under `kTag`. It never blocks.
template <u32 kTag>
class tSimpleLock final : public tBusRegisteredBaseClass {
public:
   /// A reference to the lock filed under `id`, which is made if need be; a new lock for `kUnfiled`. Null without
   /// memory.
   static tSimpleLock* open(u32 id)
   {
      auto* const existing = static_cast<tSimpleLock*>(_find(kTag, id));
      return existing ? existing : new (kTag, id) tSimpleLock;
   }

   bool isOwned() const { return _owner != nullptr; }

   void acquire(void const* owner)
   {
      if (!_owner) _owner = owner;
   }

   void release(void const* owner)
   {
      if (_owner == owner) _owner = nullptr;
   }

private:
   void const* _owner = nullptr;
};

using tDMARequestLock = tSimpleLock<fourCC("dmar")>;
using tDMAChannelLock = tSimpleLock<fourCC("dmac")>;

struct tBusDMAChannelRecord {
   u32 number = 0;
   tDMAChannelLock* lock = nullptr; ///< one for all bus objects, if the flavour says that the channel is shared
};

struct tBusDMARequestRecord {
   u32 number = 0;
   tDMARequestLock* lock = nullptr; ///< owned exactly while the request is reserved

   /// The channel object is kept between reservations for as long as the same channel is asked for.
   iDMAChannel* channel = nullptr;
   tBusDMAChannelRecord* madeFor = nullptr;

   /// What the driver holds when the request is one of a pair. It may be the channel object of either.
   iDMAChannel* combined = nullptr;

   /// What a driver holds for this request, or null.
   iDMAChannel* handedOut() const
   {
      if (combined) return combined;
      return channel && lock->isOwned() ? channel : nullptr;
   }
};
