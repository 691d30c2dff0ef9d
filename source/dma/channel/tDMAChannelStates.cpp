// A channel's control codes, and the transitions between its states.
#include <qvzor/core/tDMAChannel.h>

class tDMAChannel::tDMAStateMachineAtomicOperation final : public iBusAtomicOperation {
public:
   tDMAStateMachineAtomicOperation(tDMAChannel& channel, tDMAControl code, u32& handled)
      : _channel{channel}, _code{code}, _handled{handled}
   {}

   i32 operateAtomically() override
   {
      tStatus status;
      _channel._control(_code, _handled, status);
      return status.code();
   }

private:
   tDMAChannel& _channel;
   tDMAControl _code;
   u32& _handled;
};

void tDMAChannel::_installStates(tState const& inactive, tState const& paused, tState const& running)
{
   _currentState = _inactiveState = &inactive;
   _pauseState = &paused;
   _runningState = &running;
}

void tDMAChannel::control(tDMAControl code, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;
   if (code == kDMAProgram) return _program(status);

   u32 handled = 0;
   tDMAStateMachineAtomicOperation operation{*this, code, handled};
   _bus->runAtomicOperation(operation, status);

   // What follows allocates or waits, which an atomic operation must not.
   if (code == kDMAStart && !handled) {
      _currentState = _currentState->start(this, status);
      _enableInterrupts(status);
   } else if (code == kDMAReset) {
      _setDefaults(status);
      for (tObserverList& observers : _observers) observers = tObserverList{};
   }
}

void tDMAChannel::_control(tDMAControl code, u32& handled, i32* status)
{
   handled = 0;
   switch (code) {
   case kDMAStart:
      if (get(kDMAAttrState, status) == kDMAInactive) return;
      _currentState = _currentState->start(this, status);
      break;
   case kDMAPause: _currentState = _currentState->pause(this, status); break;
   case kDMAStop: _currentState = _currentState->stop(this, status); break;
   case kDMAReset: _currentState = _currentState->reset(this, status); break;
   case kDMAFlush: break;
   default: return tStatus{status}.set(kStatusInvalidAttribute);
   }
   handled = 1;
}

using tState = tDMAChannel::tState;

tState const* tState::_moveTo(tState const* next, tDMAChannel* channel, i32* callerStatus) const
{
   tStatus status{callerStatus};
   channel->_set(kDMAAttrState, next->state(), status);
   return status.failed() ? this : next;
}

tState const* tState::start(tDMAChannel*, i32*) const { return this; }
tState const* tState::pause(tDMAChannel*, i32*) const { return this; }

tState const* tState::stop(tDMAChannel* channel, i32* status) const
{
   return _moveTo(channel->_inactiveState, channel, status);
}

tState const* tState::reset(tDMAChannel* channel, i32* status) const
{
   tStatus written;
   _moveTo(channel->_inactiveState, channel, written);
   tStatus{status}.set(written.code());
   return channel->_inactiveState;
}

tState const* tDMAChannel::tInactiveState::start(tDMAChannel* channel, i32* status) const
{
   return _moveTo(channel->_runningState, channel, status);
}

/// Unlike the other transitions, a resume writes as a driver would, and so leaves the state attribute marked as
/// changed.
tState const* tDMAChannel::tPauseState::start(tDMAChannel* channel, i32* callerStatus) const
{
   tStatus status{callerStatus};
   channel->_enumeratedAttributes.write(kDMAAttrState, kDMARunning, nDMAAccess::kPublicSet, status);
   return status.failed() ? this : channel->_runningState;
}

tState const* tDMAChannel::tRunningState::pause(tDMAChannel* channel, i32* status) const
{
   return _moveTo(channel->_pauseState, channel, status);
}
