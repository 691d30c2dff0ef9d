// What every channel inherits, shown on one that has no chip.
#include "dma/tRecorder.h"
#include "os/tBackgroundTask.h"
#include "support/statusOf.h"
#include "support/tBuffer.h"
#include "support/tModuleTest.h"

#include <qvzor/core/tDMAChannelShell.h>

#include <optional>

namespace {

// The overridden hooks do no work but note their names in `steps`, so that a test can read which
// of them the states called and in what order.
class tBareChannel : public tDMAChannel {
public:
   // The body runs once the state members below are constructed, so the base receives finished
   // objects. They belong to this channel and go with it.
   explicit tBareChannel(iBus* bus) : tDMAChannel{bus, tStatus{}} { _installStates(_inactive, _paused, _running); }

   using tDMAChannel::_clearAllChangedAttributes;
   using tDMAChannel::_hasAnyAttributesChanged;
   using tDMAChannel::_notifySampleTransferredObservers;

   // The order of the calls is the order of events that tests compare. u64{1, 0} is high and low
   // half, so the pause observer hears 4294967296.
   void notifyEveryKind()
   {
      _notifyErrorObservers(kStatusOverflow);
      _notifySampleTransferredObservers(20);
      _notifyPauseObservers(u64{1, 0});
      _notifyTransferCompleteObservers();
      _notifyInterruptObservers();
   }

   tEvents steps;

private:
   void _program(i32*) override { steps.push_back("program"); }
   void _setDefaults(i32*) override { steps.push_back("defaults"); }
   void _enableInterrupts(i32*) override { steps.push_back("enable"); }

   tInactiveState _inactive;
   tPauseState _paused;
   tRunningState _running;
};

class BaseChannel : public tModuleTest {
protected:
   void SetUp() override
   {
      tModuleTest::SetUp();
      bus = busNewBusObject(0);
      ASSERT_TRUE(bus);
      channel = &_channel.emplace(bus);
   }

   void TearDown() override
   {
      // The channel was built on the bus object, so it is destroyed before that reference is given
      // back; the optional makes it possible to do so ahead of the fixture's own end.
      _channel.reset();
      busDeleteBusObject(bus);
      tModuleTest::TearDown();
   }

   i32 add(tSpecification const& specification) { return STATUS_OF(channel->addObserver(specification, status)); }

   // `before` is the status the caller already holds. A test passes an error here to show that it
   // comes back unchanged.
   i32 remove(tSpecification const& specification, i32 before = 0)
   {
      return statusOf([&](i32* status) { channel->removeObserver(specification, status); }, before);
   }

   iBus* bus = nullptr;
   tBareChannel* channel = nullptr;
   tRecorder recorder;

private:
   std::optional<tBareChannel> _channel;
};

TEST_F(BaseChannel, WarnsOfUnknownAndInaccessibleAttributes)
{
   i32 status = 0;
   EXPECT_EQ(channel->get(kDMAAttrLinkWidth, &status), 0u);
   EXPECT_EQ(status, kWarningUnknownAttribute);

   EXPECT_EQ(statusOf([&](i32* own) { channel->set(kDMAAttrTotalSamples, u64{5}, own); }), kWarningAttributeAccess);
   EXPECT_EQ(channel->get(kDMAAttrTotalSamples, nullptr), 0u);
   // `status` still holds the warning from the first read, and the write goes through all the
   // same. _set reaches an attribute that the public set may not change.
   channel->_set(kDMAAttrTotalSamples, u64{5}, &status);
   EXPECT_EQ(channel->get(kDMAAttrTotalSamples, nullptr), 5u);

   EXPECT_EQ(statusOf([&](i32* own) { channel->set(kDMAAttrPhysicalAddressOffset, 4, own); }), kStatusNotSupported);
   EXPECT_EQ(channel->get(kDMAAttrPhysicalAddressOffset, nullptr), 0u);
   EXPECT_FALSE(channel->_hasAnyAttributesChanged());
}

TEST_F(BaseChannel, MarksOnlyPublicWritesAsChanges)
{
   channel->set(kDMAAttrBytesPerSample, 4, nullptr);
   EXPECT_TRUE(channel->_hasAnyAttributesChanged());
   // The internal write stores 6 and also clears the mark that the public write of 4 left on the
   // same attribute.
   channel->_set(kDMAAttrBytesPerSample, 6, tStatus{});
   EXPECT_FALSE(channel->_hasAnyAttributesChanged());

   channel->set(kDMAAttrBufferSource, tDMABlockReference{}, nullptr);
   EXPECT_TRUE(channel->_hasAnyAttributesChanged());
   channel->_clearAllChangedAttributes();
   EXPECT_FALSE(channel->_hasAnyAttributesChanged());
}

using BaseChannelOfTwoTasks = tModuleTest;

TEST_F(BaseChannelOfTwoTasks, KeepsCountOfTheChangesThatBothMake)
{
   // A driver's task and the thread of the observers both mark and clear changes, and either may be preempted.
   underSeeds(20, [] {
      iBus* bus = busNewBusObject(0);
      tBareChannel channel{bus};
      {
         // The inner scope destroys `other` before the checks below, which need the channel to
         // themselves.
         nSim::tBackgroundTask const other{[&] {
            for (u32 round = 0; round < 200; ++round) {
               channel.set(kDMAAttrHardwareSource, round, nullptr);
               channel._clearAllChangedAttributes();
            }
         }};
         for (u32 round = 0; round < 200; ++round) {
            // Each round marks the source, clears that mark by an internal write and marks the
            // destination, while the other task marks the source and clears all marks. Both tasks
            // thus race to clear the same mark, which must be counted off once.
            channel.set(kDMAAttrHardwareSource, round, nullptr);
            channel._set(kDMAAttrHardwareSource, round, tStatus{});
            channel.set(kDMAAttrHardwareDestination, round, nullptr);
         }
      }

      // An internal write clears what is left; only a count that lost no change then comes to 0.
      channel._set(kDMAAttrHardwareSource, 0, tStatus{});
      channel._set(kDMAAttrHardwareDestination, 0, tStatus{});
      EXPECT_FALSE(channel._hasAnyAttributesChanged());
      channel.set(kDMAAttrBytesPerSample, 4, nullptr);
      EXPECT_TRUE(channel._hasAnyAttributesChanged());
      channel._clearAllChangedAttributes();
      EXPECT_FALSE(channel._hasAnyAttributesChanged());
      busDeleteBusObject(bus);
   });
}

TEST_F(BaseChannel, RunsHooksAroundReadsAndWritesWhateverTheStatus)
{
   auto const twice = [](iDMAChannel&, u32 const& stored, i32*) -> u32 { return 2 * stored; };
   auto const plusOne = [](iDMAChannel&, u32 const& stored, i32*) -> u32 { return stored + 1; };
   auto const refuseNine = [](iDMAChannel&, u32 const& value, i32* status) {
      if (value == 9) *status = kStatusInvalidValue;
   };
   auto const note = [](iDMAChannel& owner, u32 const& value, i32*) {
      static_cast<tBareChannel&>(owner).steps.push_back(std::to_string(value));
   };
   // Traced from 10: the first read doubles and stores 20, returns it, and plusOne leaves 21.
   // Writing 9 is refused, so 21 stays, yet `note` runs. The read with a failed status returns 0,
   // but its hooks still turn 21 into 42 and then 43. The last read gives 2 * 43 = 86.
   channel->_registerAttribute(kDMAAttrBytesPerSample, 10, tStatus{}, nDMAAccess::kAll, twice, plusOne, refuseNine,
                               note);

   EXPECT_EQ(channel->get(kDMAAttrBytesPerSample, nullptr), 20u);
   i32 status = 0;
   channel->set(kDMAAttrBytesPerSample, 9, &status);
   EXPECT_EQ(status, kStatusInvalidValue);
   EXPECT_EQ(channel->get(kDMAAttrBytesPerSample, &status), 0u);
   EXPECT_EQ(channel->get(kDMAAttrBytesPerSample, nullptr), 2u * (2 * 21 + 1));
   EXPECT_EQ(channel->steps, tEvents{"9"});
}

TEST_F(BaseChannel, KeepsManyAttributesOfADerivedChannelApart)
{
   // All 300 are registered before the first is read, and each holds its own id, so a value lost
   // to a later registration or found under a wrong key would show. The keys run from 0 to 64 *
   // 299 = 19136 in steps of 64.
   for (u32 id = 0; id < 300; ++id) channel->_registerAttribute(tDMAU32Attr(64 * id), id, tStatus{});
   for (u32 id = 0; id < 300; ++id) ASSERT_EQ(channel->get(tDMAU32Attr(64 * id), nullptr), id);
}

TEST_F(BaseChannel, MovesBetweenItsStates)
{
   // Each step starts from the state the one before it left, so the order of the table counts. A
   // status not given is 0.
   struct tStep {
      tDMAControl code;
      tDMAAttrVal state;
      i32 status = 0;
   };
   for (auto const& step : {tStep{kDMAPause, kDMAInactive},
                            {kDMAStop, kDMAInactive},
                            {kDMAProgram, kDMAInactive},
                            {kDMAStart, kDMARunning},
                            {kDMAStart, kDMARunning},
                            {kDMAFlush, kDMARunning},
                            {tDMAControl{6}, kDMARunning, kStatusInvalidAttribute},
                            {kDMAPause, kDMAPaused},
                            {kDMAPause, kDMAPaused},
                            {kDMAStart, kDMARunning},
                            {kDMAStop, kDMAInactive},
                            {kDMAStart, kDMARunning},
                            {kDMAPause, kDMAPaused},
                            {kDMAReset, kDMAInactive}}) {
      EXPECT_EQ(STATUS_OF(channel->control(step.code, status)), step.status) << step.code;
      ASSERT_EQ(channel->get(kDMAAttrState, nullptr), step.state) << step.code;
   }
   // "program" comes from kDMAProgram while inactive, each "enable" from a start out of inactive,
   // "defaults" from the reset. Resuming from a pause and starting while already running add
   // nothing.
   EXPECT_EQ(channel->steps, (tEvents{"program", "enable", "enable", "defaults"}));
}

TEST_F(BaseChannel, MatchesSamplesExactlyOrByPhase)
{
   // One specification can ask for both forms. Every 10th at phase 3 matches 3, 13 and 23, and the
   // exact sample 13 matches once more, which is why 13 is heard twice. The last specification
   // stays silent: a remainder of 5 does not occur when dividing by 5.
   tSpecification both = tSpecification::forEveryN(recorder, 10, 3);
   both.sample = 13;
   for (auto const& specification :
        {both, tSpecification::forSample(recorder, 20), tSpecification::forEveryN(recorder, 5, 5)})
      ASSERT_EQ(add(specification), 0);

   for (u32 sample = 0; sample < 25; ++sample) channel->_notifySampleTransferredObservers(sample);
   EXPECT_EQ(recorder.take(), (tEvents{"3", "13", "13", "20", "23"}));

   // Removal does not compare the phase, so the changed copy still takes away what was filed with
   // phase 3. Sample 21 matches no entry, and the observer for 20 stays.
   both.phase = 7;
   remove(both);
   remove(tSpecification::forSample(recorder, 21));
   for (u32 sample = 0; sample < 25; ++sample) channel->_notifySampleTransferredObservers(sample);
   EXPECT_EQ(recorder.take(), tEvents{"20"});
}

TEST_F(BaseChannel, RemovesOnlyASampleObserverThatMatchesInAllButThePhase)
{
   tRecorder other;
   struct tCase {
      char const* differs;
      tSpecification kept, removed;
      tEvents heard;
   };
   // Each case files two specifications that differ in one field and removes the second; what is
   // heard must be that of the first alone.
   for (auto const& [differs, kept, removed, heard] :
        {tCase{"every N",
               tSpecification::forEveryN(recorder, 10, 3),
               tSpecification::forEveryN(recorder, 5, 3),
               {"3", "13", "23"}},
         {"sample", tSpecification::forSample(recorder, 7), tSpecification::forSample(recorder, 9), {"7"}},
         {"observer",
          tSpecification::forEveryN(recorder, 10, 3),
          tSpecification::forEveryN(other, 10, 3),
          {"3", "13", "23"}}}) {
      SCOPED_TRACE(differs);
      ASSERT_EQ(add(kept), 0);
      ASSERT_EQ(add(removed), 0);
      EXPECT_EQ(remove(removed), 0);
      for (u32 sample = 0; sample < 25; ++sample) channel->_notifySampleTransferredObservers(sample);
      EXPECT_EQ(recorder.take(), heard);
      EXPECT_EQ(other.take(), tEvents{});
      // The channel serves all three cases, so what this one kept must not be heard in the next.
      remove(kept);
   }
}

TEST_F(BaseChannel, AResumeMarksTheStateChangedUntilTheNextTransition)
{
   channel->control(kDMAStart, nullptr);
   channel->control(kDMAPause, nullptr);
   channel->_clearAllChangedAttributes();
   struct tStep {
      tDMAControl code;
      bool isChanged;
   };
   // A start out of the paused state leaves a mark, and the pause or stop that follows clears it.
   // The last start comes out of inactive and leaves none, so the mark belongs to resuming and not
   // to kDMAStart as such.
   for (auto [code, isChanged] :
        {tStep{kDMAStart, true}, {kDMAPause, false}, {kDMAStart, true}, {kDMAStop, false}, {kDMAStart, false}}) {
      channel->control(code, nullptr);
      EXPECT_EQ(channel->_hasAnyAttributesChanged(), isChanged) << code;
   }
}

TEST_F(BaseChannel, ChangesObserversOnlyWhileInactive)
{
   auto const errors = tSpecification::forErrors(recorder);
   for (auto const& specification : {errors, errors, tSpecification::forInterrupts(recorder)})
      ASSERT_EQ(add(specification), 0);
   for (u32 const kind : {0, 6}) {
      EXPECT_EQ(add({tDMAObserverKind{kind}, {}}), kStatusInvalidAttribute);
      EXPECT_EQ(remove({tDMAObserverKind{kind}, {}}), kStatusInvalidAttribute);
   }
   EXPECT_EQ(remove(errors, kStatusTimeout), kStatusTimeout);

   channel->control(kDMAStart, nullptr);
   EXPECT_EQ(add(errors), kStatusTransferInProgress);
   EXPECT_EQ(remove(errors), kStatusTransferInProgress);
   statusOf([&](i32* status) { channel->control(kDMAReset, status); }, kStatusTimeout);
   channel->notifyEveryKind();
   // One error event, though `errors` was added twice and asked out once under a failed status.
   // The reset above came with a failed status too and left these observers filed.
   EXPECT_EQ(recorder.take(), (tEvents{errorEvent(kStatusOverflow), "interrupt"}));

   // With no earlier error the reset takes the observers away, so nothing is heard.
   channel->control(kDMAReset, nullptr);
   channel->notifyEveryKind();
   EXPECT_EQ(recorder.take(), tEvents{});
}

TEST_F(BaseChannel, RefusesNullObserversInEitherForm)
{
   for (tDMAObserverKind const kind : {kDMAObserveError, kDMAObserveSampleTransferred, kDMAObservePause,
                                       kDMAObserveTransferComplete, kDMAObserveInterrupt})
      EXPECT_EQ(add({.kind = kind, .errorObserver = nullptr}), kStatusInvalidObject) << kind;

   std::function<void(void**, i32*)> const nullAdds[]{
      [&](void** handle, i32* status) { iDMAChannel_addErrorObserver(channel, nullptr, handle, status); },
      [&](void** handle, i32* status) { iDMAChannel_addSampleTransferredObserver(channel, nullptr, handle, status); },
      [&](void** handle, i32* status) { iDMAChannel_addPauseObserver(channel, nullptr, handle, status); },
      [&](void** handle, i32* status) { iDMAChannel_addTransferCompleteObserver(channel, nullptr, handle, status); },
      [&](void** handle, i32* status) { iDMAChannel_addInterruptObserver(channel, nullptr, handle, status); },
   };
   for (auto const& addNull : nullAdds) {
      // Starts as a non-null address, so that the null found afterwards must have been written by
      // the refusing function.
      void* handle = &recorder;
      EXPECT_EQ(STATUS_OF(addNull(&handle, status)), kStatusInvalidObject);
      EXPECT_EQ(handle, nullptr);
   }

   channel->notifyEveryKind();
   EXPECT_EQ(recorder.take(), tEvents{});
}

TEST_F(BaseChannel, IsReachedThroughPlainFunctions)
{
   tBuffer const buffer{8};
   i32 status = 0;
   // The void pair below needs an attribute of pointer type, which is added here as 7.
   channel->_registerAttribute(7, nullptr, &status);
   iDMAChannel_setDMAAttr(channel, kDMAAttrRingMode, kDMATrue, &status);
   iDMAChannel_setU32(channel, kDMAAttrBufferBytes, 12, &status);
   iDMAChannel_setU64(channel, kDMAAttrPauseAtSample, u64{1, 2}, &status);
   iDMAChannel_setBlockRef(channel, kDMAAttrBufferSource, buffer.reference().handle(), &status);
   // The address of `status` serves as a recognisable pointer value; it is compared below, not
   // followed.
   iDMAChannel_setVoid(channel, 7, &status, &status);
   iDMAChannel_control(channel, kDMAStart, &status);

   EXPECT_EQ(iDMAChannel_getDMAAttr(channel, kDMAAttrRingMode, &status), kDMATrue);
   EXPECT_EQ(iDMAChannel_getDMAAttr(channel, kDMAAttrState, &status), kDMARunning);
   EXPECT_EQ(iDMAChannel_getU32(channel, kDMAAttrBufferBytes, &status), 12u);
   EXPECT_EQ(iDMAChannel_getU64(channel, kDMAAttrPauseAtSample, &status), 0x100000002u);
   EXPECT_EQ(iDMAChannel_getBlockRef(channel, kDMAAttrBufferSource, &status), buffer.reference().handle());
   EXPECT_EQ(iDMAChannel_getVoid(channel, 7, &status), &status);
   // One status runs through all the calls, so a single check at the end covers them.
   EXPECT_EQ(status, 0);
}

template <typename... tArguments>
void noteCall(iDMAChannel*, void* events, tArguments... arguments)
{
   // The fold appends a space and the number for each argument to "call": an error of -50175 gives
   // "call -50175", and a callback without arguments gives the bare word. `events` must be the
   // tEvents whose address the callback was filed with.
   static_cast<tEvents*>(events)->push_back((std::string{"call"} + ... + (" " + std::to_string(arguments))));
}

TEST_F(BaseChannel, CallsPlainFunctionsUntilTheyAreRemoved)
{
   tEvents calls;
   tDMAErrorCallback const onError{noteCall<i32>, &calls};
   tDMASampleTransferredCallback onSample{noteCall<u64>, &calls, 20, 8, 4};
   tDMAPauseCallback const onPause{noteCall<u64>, &calls};
   // `nobody` has no function. It can be filed and removed like the others and adds no event when
   // interrupts are notified.
   tDMATransferCompleteCallback const onEvent{noteCall<>, &calls}, nobody{};
   void* handles[6];
   i32 status = 0;
   iDMAChannel_addErrorObserver(channel, &onError, &handles[0], &status);
   iDMAChannel_addSampleTransferredObserver(channel, &onSample, &handles[1], &status);
   iDMAChannel_addPauseObserver(channel, &onPause, &handles[2], &status);
   iDMAChannel_addTransferCompleteObserver(channel, &onEvent, &handles[3], &status);
   iDMAChannel_addInterruptObserver(channel, &onEvent, &handles[4], &status);
   iDMAChannel_addInterruptObserver(channel, &nobody, &handles[5], &status);

   channel->control(kDMAStart, &status);
   // Points somewhere at first, so the null checked below is the work of the refused add. The
   // refused removal further down must leave handles[0] usable, as it is passed again once the
   // channel has stopped.
   void* refused = &calls;
   EXPECT_EQ(statusOf([&](i32* own) { iDMAChannel_addErrorObserver(channel, &onError, &refused, own); }),
             kStatusTransferInProgress);
   EXPECT_EQ(refused, nullptr);
   EXPECT_EQ(statusOf([&](i32* own) { iDMAChannel_removeErrorObserver(channel, &onError, &handles[0], own); }),
             kStatusTransferInProgress);
   channel->notifyEveryKind();
   EXPECT_EQ(std::exchange(calls, {}), (tEvents{"call -50175", "call 20", "call 4294967296", "call", "call"}));

   channel->control(kDMAStop, &status);
   // Changes the caller's struct after it was filed. The removal below still takes the observer
   // away, so it does not depend on this field matching.
   onSample.everyN = 99;
   // `refused` is null here, and removing through it leaves the status at 0; a null pointer to a
   // handle is another matter and is an error.
   iDMAChannel_removeErrorObserver(channel, &onError, &refused, &status);
   iDMAChannel_removeErrorObserver(channel, &onError, &handles[0], &status);
   iDMAChannel_removeSampleTransferredObserver(channel, &onSample, &handles[1], &status);
   iDMAChannel_removePauseObserver(channel, &onPause, &handles[2], &status);
   iDMAChannel_removeTransferCompleteObserver(channel, &onEvent, &handles[3], &status);
   iDMAChannel_removeInterruptObserver(channel, &onEvent, &handles[4], &status);
   iDMAChannel_removeInterruptObserver(channel, &nobody, &handles[5], &status);
   channel->notifyEveryKind();
   EXPECT_EQ(calls, tEvents{});
   EXPECT_EQ(status, 0);
}

TEST_F(BaseChannel, PlainFunctionsRefuseANullChannelOrHandle)
{
   tBuffer const buffer{8};
   tEvents heard;
   tDMAErrorCallback const onError{noteCall<i32>, &heard};
   tDMASampleTransferredCallback const onSample{noteCall<u64>, &heard};
   tDMAPauseCallback const onPause{noteCall<u64>, &heard};
   tDMATransferCompleteCallback const onEvent{noteCall<>, &heard};
   using tCall = std::function<void(iDMAChannel*, void**, i32*)>;
   tCall const ofAttributes[]{
      // The handle parameter goes unused here; it gives both tables one signature, so
      // refusesNoChannel can run either.
      [](auto* c, void**, i32* s) { iDMAChannel_control(c, kDMAStart, s); },
      [](auto* c, void**, i32* s) { EXPECT_EQ(iDMAChannel_getDMAAttr(c, kDMAAttrRingMode, s), kDMAFalse); },
      [](auto* c, void**, i32* s) { EXPECT_EQ(iDMAChannel_getU32(c, kDMAAttrBufferBytes, s), 0u); },
      [](auto* c, void**, i32* s) { EXPECT_EQ(iDMAChannel_getU64(c, kDMAAttrPauseAtSample, s), 0u); },
      [](auto* c, void**, i32* s) { EXPECT_EQ(iDMAChannel_getBlockRef(c, kDMAAttrBufferSource, s), 0u); },
      [](auto* c, void**, i32* s) { EXPECT_EQ(iDMAChannel_getVoid(c, kDMAAttrScatterGatherList, s), nullptr); },
      [](auto* c, void**, i32* s) { iDMAChannel_setDMAAttr(c, kDMAAttrRingMode, kDMATrue, s); },
      [](auto* c, void**, i32* s) { iDMAChannel_setU32(c, kDMAAttrBufferBytes, 12, s); },
      [](auto* c, void**, i32* s) {
         iDMAChannel_setU64(c, kDMAAttrPauseAtSample, u64{1, 2}, s);
      },
      [&](auto* c, void**, i32* s) {
         iDMAChannel_setBlockRef(c, kDMAAttrBufferSource, buffer.reference().handle(), s);
      },
      [](auto* c, void**, i32* s) { iDMAChannel_setVoid(c, kDMAAttrScatterGatherList, nullptr, s); },
   };
   tCall const ofObservers[]{
      [&](auto* c, void** h, i32* s) { iDMAChannel_addErrorObserver(c, &onError, h, s); },
      [&](auto* c, void** h, i32* s) { iDMAChannel_addSampleTransferredObserver(c, &onSample, h, s); },
      [&](auto* c, void** h, i32* s) { iDMAChannel_addPauseObserver(c, &onPause, h, s); },
      [&](auto* c, void** h, i32* s) { iDMAChannel_addTransferCompleteObserver(c, &onEvent, h, s); },
      [&](auto* c, void** h, i32* s) { iDMAChannel_addInterruptObserver(c, &onEvent, h, s); },
      [&](auto* c, void** h, i32* s) { iDMAChannel_removeErrorObserver(c, &onError, h, s); },
      [&](auto* c, void** h, i32* s) { iDMAChannel_removeSampleTransferredObserver(c, &onSample, h, s); },
      [&](auto* c, void** h, i32* s) { iDMAChannel_removePauseObserver(c, &onPause, h, s); },
      [&](auto* c, void** h, i32* s) { iDMAChannel_removeTransferCompleteObserver(c, &onEvent, h, s); },
      [&](auto* c, void** h, i32* s) { iDMAChannel_removeInterruptObserver(c, &onEvent, h, s); },
   };

   // A handle that its channel still holds stays with the caller when no channel is named for its removal.
   void* filed = nullptr;
   iDMAChannel_addErrorObserver(channel, &onError, &filed, nullptr);
   ASSERT_NE(filed, nullptr);
   auto const refusesNoChannel = [&](tCall const& call) {
      // A fresh copy of `filed` for each call, so a function that clears its handle does not lose
      // the one needed for the removal at the end.
      void* handle = filed;
      EXPECT_EQ(statusOf([&](i32* status) { call(nullptr, &handle, status); }), kStatusInvalidObject);
      // An error that is already in the status is kept in place of the new one.
      EXPECT_EQ(statusOf([&](i32* status) { call(nullptr, &handle, status); }, kStatusTimeout), kStatusTimeout);
   };
   for (tCall const& call : ofAttributes) {
      SCOPED_TRACE(&call - ofAttributes);
      refusesNoChannel(call);
   }
   for (tCall const& call : ofObservers) {
      SCOPED_TRACE(&call - ofObservers);
      refusesNoChannel(call);
      // This time the channel is real and the place for the handle is null. The adds among these
      // calls must file nothing, which the single event heard below confirms.
      EXPECT_EQ(statusOf([&](i32* status) { call(channel, nullptr, status); }), kStatusInvalidObject);
   }

   channel->notifyEveryKind();
   EXPECT_EQ(heard, tEvents{"call -50175"});
   EXPECT_EQ(statusOf([&](i32* status) { iDMAChannel_removeErrorObserver(channel, &onError, &filed, status); }), 0);
   EXPECT_EQ(filed, nullptr);
}

TEST_F(BaseChannel, AShellRefusesEverything)
{
   tDMAChannelShell shell{bus, tStatus{}};
   void* handle = nullptr;
   tDMAErrorCallback const callback;
   std::function<void(i32*)> const operations[]{
      [&](i32* status) { shell.control(kDMAProgram, status); },
      [&](i32* status) { EXPECT_EQ(shell.get(kDMAAttrState, status), 0u); },
      [&](i32* status) { EXPECT_EQ(shell.get(kDMAAttrBytesPerSample, status), 0u); },
      [&](i32* status) { shell.get(kDMAAttrTotalSamples, status); },
      [&](i32* status) { shell.get(kDMAAttrBufferSource, status); },
      [&](i32* status) { shell.get(kDMAAttrScatterGatherList, status); },
      [&](i32* status) { shell.set(kDMAAttrRingMode, kDMATrue, status); },
      [&](i32* status) { shell.set(kDMAAttrBytesPerSample, 1, status); },
      [&](i32* status) { shell.set(kDMAAttrPauseAtSample, 1, status); },
      [&](i32* status) { shell.set(kDMAAttrBufferSource, tDMABlockReference{}, status); },
      [&](i32* status) { shell.set(kDMAAttrScatterGatherList, nullptr, status); },
      [&](i32* status) { iDMAChannel_addErrorObserver(&shell, &callback, &handle, status); },
      [&](i32* status) { shell.removeObserver(tSpecification::forErrors(recorder), status); },
   };
   for (auto const& operation : operations) {
      // A warning already in the status gives way to kStatusDefunct, while an earlier error, as on
      // the next line, stays. The expectations inside the operations run in both passes, so the
      // zeros hold with either status.
      EXPECT_EQ(statusOf(operation, kWarningUnknownAttribute), kStatusDefunct) << &operation - operations;
      EXPECT_EQ(statusOf(operation, kStatusTimeout), kStatusTimeout) << &operation - operations;
   }
   // getMasterObject takes no status and still answers; a shell is its own master.
   EXPECT_EQ(shell.getMasterObject(), &shell);
}

} // namespace
