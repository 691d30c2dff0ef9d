#include <qvzor/core/tDMAChannel.h>

#include <algorithm>

namespace {

bool isKnown(tDMAObserverKind kind) { return kind >= kDMAObserveError && kind <= kDMAObserveInterrupt; }

/// The observer of a known kind.
void const* observerOf(tDMAObserverSpecification const& specification)
{
   switch (specification.kind) {
   case kDMAObserveError: return specification.errorObserver;
   case kDMAObservePause: return specification.pauseObserver;
   case kDMAObserveTransferComplete: return specification.transferCompleteObserver;
   case kDMAObserveInterrupt: return specification.interruptObserver;
   case kDMAObserveSampleTransferred: break;
   }
   return specification.sampleObserver;
}

/// For two specifications of one kind. The phase takes no part.
bool isSameRegistration(tDMAObserverSpecification const& a, tDMAObserverSpecification const& b)
{
   if (observerOf(a) != observerOf(b)) return false;
   return a.kind != kDMAObserveSampleTransferred || (a.sample == b.sample && a.everyN == b.everyN);
}

} // namespace

void tDMAChannel::addObserver(tDMAObserverSpecification const& specification, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;
   if (_get(kDMAAttrState, status) != kDMAInactive) return status.set(kStatusTransferInProgress);
   if (!isKnown(specification.kind)) return status.set(kStatusInvalidAttribute);
   if (!observerOf(specification)) return status.set(kStatusInvalidObject);

   if (!_observersOf(specification.kind).push_back(specification)) status.set(kStatusMemoryFull);
}

void tDMAChannel::removeObserver(tDMAObserverSpecification const& specification, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (_valueOf(kDMAAttrState) != kDMAInactive) return status.set(kStatusTransferInProgress);
   if (!isKnown(specification.kind)) return status.set(kStatusInvalidAttribute);

   tObserverList& observers = _observersOf(specification.kind);
   auto const found =
      std::ranges::find_if(observers, [&](auto const& entry) { return isSameRegistration(entry, specification); });
   if (found != observers.end()) observers.erase(found);
}

/// An observer of an inactive channel may change the list, so each entry is copied and the size read again.
template <typename tVisit>
void tDMAChannel::_forEachObserver(tDMAObserverKind kind, tVisit visit)
{
   tObserverList const& observers = _observersOf(kind);
   u32 const count = observers.size();
   for (u32 i = 0; i < std::min(count, observers.size()); ++i) visit(tDMAObserverSpecification{observers[i]});
}

void tDMAChannel::_notifyErrorObservers(i32 error)
{
   _forEachObserver(kDMAObserveError, [&](auto const& entry) { entry.errorObserver->observeDMAError(*this, error); });
}

void tDMAChannel::_notifySampleTransferredObservers(u64 sample)
{
   _forEachObserver(kDMAObserveSampleTransferred, [&](auto const& entry) {
      auto& observer = *entry.sampleObserver;
      if (entry.sample != 0 && entry.sample == sample) observer.observeDMASampleTransferred(*this, sample);
      if (entry.everyN != 0 && sample % entry.everyN == entry.phase)
         observer.observeDMASampleTransferred(*this, sample);
   });
}

void tDMAChannel::_notifyPauseObservers(u64 sample)
{
   _forEachObserver(kDMAObservePause, [&](auto const& entry) { entry.pauseObserver->observeDMAPause(*this, sample); });
}

void tDMAChannel::_notifyTransferCompleteObservers()
{
   _forEachObserver(kDMAObserveTransferComplete,
                    [&](auto const& entry) { entry.transferCompleteObserver->observeDMATransferComplete(*this); });
}

void tDMAChannel::_notifyInterruptObservers()
{
   _forEachObserver(kDMAObserveInterrupt,
                    [&](auto const& entry) { entry.interruptObserver->observeDMAInterrupt(*this); });
}
