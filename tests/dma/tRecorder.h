/*
 * Writes the calls of an observer down as strings, in the order of arrival, so that a test can
 * compare a whole run with a list. take() hands the list over and leaves it empty for the next
 * check.
 */
#pragma once

#include <qvzor/dma.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using tEvents = std::vector<std::string>;

/// What a recorder writes down for an error.
inline std::string errorEvent(i32 status) { return "error " + std::to_string(status); }
using tSpecification = tDMAObserverSpecification;

/// An observer of every kind that writes down what it is told.
struct tRecorder : iDMAErrorObserver,
                   iDMASampleTransferredObserver,
                   iDMAPauseObserver,
                   iDMATransferCompleteObserver,
                   iDMAInterruptObserver {
   void observeDMAError(iDMAChannel&, i32 status) override { events.push_back(errorEvent(status)); }
   void observeDMASampleTransferred(iDMAChannel&, u64 sample) override { events.push_back(std::to_string(sample)); }
   void observeDMAPause(iDMAChannel&, u64 sample) override { events.push_back("pause " + std::to_string(sample)); }
   void observeDMAInterrupt(iDMAChannel&) override { events.push_back("interrupt"); }

   void observeDMATransferComplete(iDMAChannel& channel) override
   {
      // The event is written down before the callback runs, so whatever the callback adds comes
      // after "complete".
      events.push_back("complete");
      if (onComplete) onComplete(channel);
   }

   tEvents take() { return std::exchange(events, {}); }

   tEvents events;
   std::function<void(iDMAChannel&)> onComplete;
};
