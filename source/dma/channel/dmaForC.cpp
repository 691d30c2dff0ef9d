// The plain-function form of DMA channels.
#include "util/isUsable.h"

#include <qvzor/dma.h>

namespace {

// Each adapter keeps the observer specification it was added with, and removal matches those values.

struct tDMAErrorObserver final : iDMAErrorObserver {
   explicit tDMAErrorObserver(tDMAErrorCallback const& record) : callback{record} {}
   void observeDMAError(iDMAChannel& channel, i32 status) override { callback(channel, status); }
   tDMAObserverSpecification specification() { return tDMAObserverSpecification::forErrors(*this); }

   tDMAErrorCallback callback;
};

struct tDMASampleTransferredObserver final : iDMASampleTransferredObserver {
   explicit tDMASampleTransferredObserver(tDMASampleTransferredCallback const& record) : callback{record} {}

   void observeDMASampleTransferred(iDMAChannel& channel, u64 sample) override
   {
      if (callback.function) callback.function(&channel, callback.context, sample);
   }

   tDMAObserverSpecification specification()
   {
      if (callback.everyN == 0) return tDMAObserverSpecification::forSample(*this, callback.sample);
      return tDMAObserverSpecification::forEveryN(*this, callback.everyN, callback.phase);
   }

   tDMASampleTransferredCallback callback;
};

struct tDMAPauseObserver final : iDMAPauseObserver {
   explicit tDMAPauseObserver(tDMAPauseCallback const& record) : callback{record} {}
   void observeDMAPause(iDMAChannel& channel, u64 sample) override { callback(channel, sample); }
   tDMAObserverSpecification specification() { return tDMAObserverSpecification::forPauses(*this); }

   tDMAPauseCallback callback;
};

struct tDMATransferCompleteObserver final : iDMATransferCompleteObserver {
   explicit tDMATransferCompleteObserver(tDMATransferCompleteCallback const& record) : callback{record} {}
   void observeDMATransferComplete(iDMAChannel& channel) override { callback(channel); }
   tDMAObserverSpecification specification() { return tDMAObserverSpecification::forCompletion(*this); }

   tDMATransferCompleteCallback callback;
};

struct tDMAInterruptObserver final : iDMAInterruptObserver {
   explicit tDMAInterruptObserver(tDMAInterruptCallback const& record) : callback{record} {}
   void observeDMAInterrupt(iDMAChannel& channel) override { callback(channel); }
   tDMAObserverSpecification specification() { return tDMAObserverSpecification::forInterrupts(*this); }

   tDMAInterruptCallback callback;
};

template <typename tAdapter>
void addAdapter(iDMAChannel* channel, auto const* record, void** handle, i32* callerStatus)
{
   if (handle) *handle = nullptr;
   tStatus status{callerStatus};
   if (status.failed() || !isUsable(channel, status) || !isUsable(record, status) || !isUsable(handle, status)) return;

   tOwned<tAdapter> adapter{new (kMemFixedManager | kMemNonPaged) tAdapter{*record}};
   if (!adapter) return status.set(kStatusMemoryFull);

   channel->addObserver(adapter->specification(), status);
   if (status.succeeded()) *handle = adapter.release();
}

template <typename tAdapter>
void removeAdapter(iDMAChannel* channel, void** handle, i32* callerStatus)
{
   // Without its channel, a handle may still be filed there, and is kept.
   if (!isUsable(channel, callerStatus) || !isUsable(handle, callerStatus)) return;

   // After a failed add there is no adapter, but the channel still has its say on the status.
   tAdapter stranger{decltype(tAdapter::callback){}};
   auto* const adapter = static_cast<tAdapter*>(*handle);

   tStatus removal;
   channel->removeObserver((adapter ? *adapter : stranger).specification(), removal);
   tStatus{callerStatus}.set(removal.code());

   // A channel whose device is gone has forgotten its observers, and would refuse for ever.
   if (removal.failed() && removal.code() != kStatusDefunct) return;
   delete adapter;
   *handle = nullptr;
}

} // namespace

void iDMAChannel_control(iDMAChannel* channel, tDMAControl code, i32* status)
{
   if (isUsable(channel, status)) channel->control(code, status);
}

tDMAAttrVal iDMAChannel_getDMAAttr(iDMAChannel* channel, tDMAAttr id, i32* status)
{
   return isUsable(channel, status) ? channel->get(id, status) : tDMAAttrVal{};
}

u32 iDMAChannel_getU32(iDMAChannel* channel, tDMAU32Attr id, i32* status)
{
   return isUsable(channel, status) ? channel->get(id, status) : 0;
}

std::uint64_t iDMAChannel_getU64(iDMAChannel* channel, tDMAU64Attr id, i32* status)
{
   return isUsable(channel, status) ? channel->get(id, status).value() : 0;
}

void* iDMAChannel_getVoid(iDMAChannel* channel, u32 id, i32* status)
{
   return isUsable(channel, status) ? channel->get(id, status) : nullptr;
}

u32 iDMAChannel_getBlockRef(iDMAChannel* channel, tDMABlockRefAttr id, i32* status)
{
   return isUsable(channel, status) ? channel->get(id, status).reference().handle() : 0;
}

void iDMAChannel_setDMAAttr(iDMAChannel* channel, tDMAAttr id, tDMAAttrVal value, i32* status)
{
   if (isUsable(channel, status)) channel->set(id, value, status);
}

void iDMAChannel_setU32(iDMAChannel* channel, tDMAU32Attr id, u32 value, i32* status)
{
   if (isUsable(channel, status)) channel->set(id, value, status);
}

void iDMAChannel_setU64(iDMAChannel* channel, tDMAU64Attr id, u64 value, i32* status)
{
   if (isUsable(channel, status)) channel->set(id, value, status);
}

void iDMAChannel_setBlockRef(iDMAChannel* channel, tDMABlockRefAttr id, u32 blockHandle, i32* status)
{
   if (isUsable(channel, status)) channel->set(id, tDMABlockReference{tMemBlockReferenceBase{blockHandle}}, status);
}

void iDMAChannel_setVoid(iDMAChannel* channel, u32 id, void* value, i32* status)
{
   if (isUsable(channel, status)) channel->set(id, value, status);
}

void iDMAChannel_addErrorObserver(iDMAChannel* channel, tDMAErrorCallback const* callback, void** handle, i32* status)
{
   addAdapter<tDMAErrorObserver>(channel, callback, handle, status);
}

void iDMAChannel_removeErrorObserver(iDMAChannel* channel, tDMAErrorCallback const*, void** handle, i32* status)
{
   removeAdapter<tDMAErrorObserver>(channel, handle, status);
}

void iDMAChannel_addSampleTransferredObserver(iDMAChannel* channel, tDMASampleTransferredCallback const* callback,
                                              void** handle, i32* status)
{
   addAdapter<tDMASampleTransferredObserver>(channel, callback, handle, status);
}

void iDMAChannel_removeSampleTransferredObserver(iDMAChannel* channel, tDMASampleTransferredCallback const*,
                                                 void** handle, i32* status)
{
   removeAdapter<tDMASampleTransferredObserver>(channel, handle, status);
}

void iDMAChannel_addPauseObserver(iDMAChannel* channel, tDMAPauseCallback const* callback, void** handle, i32* status)
{
   addAdapter<tDMAPauseObserver>(channel, callback, handle, status);
}

void iDMAChannel_removePauseObserver(iDMAChannel* channel, tDMAPauseCallback const*, void** handle, i32* status)
{
   removeAdapter<tDMAPauseObserver>(channel, handle, status);
}

void iDMAChannel_addTransferCompleteObserver(iDMAChannel* channel, tDMATransferCompleteCallback const* callback,
                                             void** handle, i32* status)
{
   addAdapter<tDMATransferCompleteObserver>(channel, callback, handle, status);
}

void iDMAChannel_removeTransferCompleteObserver(iDMAChannel* channel, tDMATransferCompleteCallback const*,
                                                void** handle, i32* status)
{
   removeAdapter<tDMATransferCompleteObserver>(channel, handle, status);
}

void iDMAChannel_addInterruptObserver(iDMAChannel* channel, tDMAInterruptCallback const* callback, void** handle,
                                      i32* status)
{
   addAdapter<tDMAInterruptObserver>(channel, callback, handle, status);
}

void iDMAChannel_removeInterruptObserver(iDMAChannel* channel, tDMAInterruptCallback const*, void** handle, i32* status)
{
   removeAdapter<tDMAInterruptObserver>(channel, handle, status);
}
