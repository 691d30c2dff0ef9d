#pragma once

#include "sync/tOpenSync.h"

#include <qvzor/core/tInterruptGroup.h>
#include <qvzor/thread.h>

#include <atomic>

/// Runs the second resolver of one interrupt entry.
class tSecondaryInterruptThread final : public iThread {
public:
   /// Null when the thread cannot be started, with the status of what it lacked.
   static tSecondaryInterruptThread* start(tInterruptGroup& group, i32* status);
   ~tSecondaryInterruptThread() override;

   /// Asks for a run of the resolver; posts that come before it begins count as one. Interrupt context.
   void post(tInterruptGroup::tISRData* entry)
   {
      _entry = entry;
      _isPosted = true;
      _wake();
   }

   bool isCaller() const;

   /// Drops a run that has not begun and waits for the thread's end. Not for the thread itself.
   void stop();

   /// For the thread itself: when the resolver returns, the thread deletes the entry and this object, and ends.
   void detach() { _state = kDetached; }

   u32 threadMain(iThreadController* controller) override;

private:
   enum tState : u32 { kServing, kStopping, kDetached };

   tSecondaryInterruptThread(tInterruptGroup& group, i32* status);

   void _wake() { _wakeUp->set(iSync::kEventState, 1); }

   tInterruptGroup& _group;
   iThreadController* _controller = nullptr;
   tInterruptGroup::tISRData* _entry = nullptr;
   tOpenSync _wakeUp;
   std::atomic<bool> _isPosted = false; ///< What the thread goes by: the wake-up may fail to come, or come twice.
   tState _state = kServing;
};
