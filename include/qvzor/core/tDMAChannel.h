// The base of every DMA channel: its attributes, observers and states.
#pragma once

#include <qvzor/bus.h>
#include <qvzor/core/tDMAAttributeTable.h>

#include <array>

/// A derived channel registers its attributes, supplies the three states and calls the notify operations.
class tDMAChannel : public iDMAChannel {
public:
   class tState;
   class tInactiveState;
   class tPauseState;
   class tRunningState;
   class tDMAStateMachineAtomicOperation;

   /// The status of this constructor, and of those of derived channels, must not be null.
   tDMAChannel(iBus* bus, i32* status);
   ~tDMAChannel() override;
   tDMAChannel(tDMAChannel const&) = delete;
   tDMAChannel& operator=(tDMAChannel const&) = delete;

   /// Every change of state but the start of an inactive channel is an atomic operation of the bus object.
   void control(tDMAControl code, i32* status) override;

   tDMAAttrVal get(tDMAAttr id, i32* status) override;
   u32 get(tDMAU32Attr id, i32* status) override;
   u64 get(tDMAU64Attr id, i32* status) override;
   tDMABlockReference get(tDMABlockRefAttr id, i32* status) override;
   void* get(u32 id, i32* status) override;

   iDMAChannel* getMasterObject() override;

   void set(tDMAAttr id, tDMAAttrVal const& value, i32* status) override;
   void set(tDMAU32Attr id, u32 const& value, i32* status) override;
   void set(tDMAU64Attr id, u64 const& value, i32* status) override;
   void set(tDMABlockRefAttr id, tDMABlockReference const& value, i32* status) override;
   void set(u32 id, void* const& value, i32* status) override;

   void addObserver(tDMAObserverSpecification const& specification, i32* status) override;
   void removeObserver(tDMAObserverSpecification const& specification, i32* status) override;

   // The channel's own reads and writes. Such a write clears the attribute's changed mark; a public one sets it.

   virtual tDMAAttrVal _get(tDMAAttr id, i32* status);
   virtual u32 _get(tDMAU32Attr id, i32* status);
   virtual u64 _get(tDMAU64Attr id, i32* status);
   virtual tDMABlockReference _get(tDMABlockRefAttr id, i32* status);
   virtual void* _get(u32 id, i32* status);

   virtual void _set(tDMAAttr id, tDMAAttrVal const& value, i32* status);
   virtual void _set(tDMAU32Attr id, u32 const& value, i32* status);
   virtual void _set(tDMAU64Attr id, u64 const& value, i32* status);
   virtual void _set(tDMABlockRefAttr id, tDMABlockReference const& value, i32* status);
   virtual void _set(u32 id, void* const& value, i32* status);

   // These add an attribute, or replace the one with that id. `access` holds `nDMAAccess` bits. No hook is called.

   virtual void _registerAttribute(tDMAAttr id, tDMAAttrVal const& value, i32* status, u32 access = nDMAAccess::kAll,
                                   tDMAGetHook<tDMAAttrVal> get = nullptr, tDMAGetHook<tDMAAttrVal> postGet = nullptr,
                                   tDMASetHook<tDMAAttrVal> preSet = nullptr,
                                   tDMASetHook<tDMAAttrVal> postSet = nullptr);
   virtual void _registerAttribute(tDMAU32Attr id, u32 const& value, i32* status, u32 access = nDMAAccess::kAll,
                                   tDMAGetHook<u32> get = nullptr, tDMAGetHook<u32> postGet = nullptr,
                                   tDMASetHook<u32> preSet = nullptr, tDMASetHook<u32> postSet = nullptr);
   virtual void _registerAttribute(tDMAU64Attr id, u64 const& value, i32* status, u32 access = nDMAAccess::kAll,
                                   tDMAGetHook<u64> get = nullptr, tDMAGetHook<u64> postGet = nullptr,
                                   tDMASetHook<u64> preSet = nullptr, tDMASetHook<u64> postSet = nullptr);
   virtual void _registerAttribute(tDMABlockRefAttr id, tDMABlockReference const& value, i32* status,
                                   u32 access = nDMAAccess::kAll, tDMAGetHook<tDMABlockReference> get = nullptr,
                                   tDMAGetHook<tDMABlockReference> postGet = nullptr,
                                   tDMASetHook<tDMABlockReference> preSet = nullptr,
                                   tDMASetHook<tDMABlockReference> postSet = nullptr);
   virtual void _registerAttribute(u32 id, void* const& value, i32* status, u32 access = nDMAAccess::kAll,
                                   tDMAGetHook<void*> get = nullptr, tDMAGetHook<void*> postGet = nullptr,
                                   tDMASetHook<void*> preSet = nullptr, tDMASetHook<void*> postSet = nullptr);

   /// The bus object calls these as it hands the channel out, and after the reset with which it takes it back.
   virtual void _acquire(i32*) {}
   virtual void _release(i32*) {}

   /// The interrupt reservation whose observers the calling thread is running, or null.
   virtual void* _interruptOfCaller() const { return nullptr; }

protected:
   using tObserverList = tSSVector<tDMAObserverSpecification>;

   /// Follows the transition of a reset, whatever the status.
   virtual void _setDefaults(i32*) {}
   virtual void _program(i32*) {}

   virtual bool _hasAnyAttributesChanged();

   /// The same, leaving out the buffers: what they change besides their own entries their hooks must look after.
   bool _haveSettingsChanged();

   virtual void _clearAllChangedAttributes();

   virtual void _notifyErrorObservers(i32 error);
   virtual void _notifySampleTransferredObservers(u64 sample);
   virtual void _notifyPauseObservers(u64 sample);
   virtual void _notifyTransferCompleteObservers();
   virtual void _notifyInterruptObservers();

   /// The part of `control` inside the atomic operation. `handled` is 0 when something is left to do outside.
   virtual void _control(tDMAControl code, u32& handled, i32* status);

   /// Follows the start of an inactive channel.
   virtual void _enableInterrupts(i32*) {}

   virtual void _dmaReserved2() {}
   virtual void _dmaReserved3() {}
   virtual void _dmaReserved4() {}
   virtual void _dmaReserved5() {}
   virtual void _dmaReserved6() {}
   virtual void _dmaReserved7() {}
   virtual void _dmaReserved8() {}
   virtual void _dmaReserved9() {}

   /// The states must outlive the channel. The inactive one becomes current.
   void _installStates(tState const& inactive, tState const& paused, tState const& running);

   /// An attribute's value, for when the read cannot fail.
   template <typename tID>
   auto _valueOf(tID id)
   {
      return _get(id, tStatus{});
   }

   /// The list of a valid kind, in the order of registration.
   tObserverList& _observersOf(tDMAObserverKind kind) { return _observers[kind - kDMAObserveError]; }

   iBus* const _bus;
   tState const* _currentState = nullptr;

private:
   template <typename tVisit>
   void _forEachObserver(tDMAObserverKind kind, tVisit visit);

   std::array<tObserverList, kDMAObserveInterrupt> _observers;

   tDMAAttributeTable<tDMAAttrVal> _enumeratedAttributes{*this};
   tDMAAttributeTable<u32> _u32Attributes{*this};
   tDMAAttributeTable<u64> _u64Attributes{*this};
   tDMAAttributeTable<tDMABlockReference> _blockAttributes{*this};
   tDMAAttributeTable<void*> _pointerAttributes{*this};

   tState const* _inactiveState = nullptr;
   tState const* _pauseState = nullptr;
   tState const* _runningState = nullptr;
};

/// Each transition answers the state that becomes current. States hold no data, so channels can share them.
class tDMAChannel::tState {
public:
   virtual tDMAAttrVal state() const = 0;
   virtual tState const* start(tDMAChannel* channel, i32* status) const;
   virtual tState const* pause(tDMAChannel* channel, i32* status) const;
   virtual tState const* stop(tDMAChannel* channel, i32* status) const;

   /// Ends inactive whatever the status.
   virtual tState const* reset(tDMAChannel* channel, i32* status) const;

protected:
   /// Writes the state attribute and answers `next`, or this state when the write fails.
   tState const* _moveTo(tState const* next, tDMAChannel* channel, i32* status) const;
};

class tDMAChannel::tInactiveState : public tState {
public:
   tDMAAttrVal state() const override { return kDMAInactive; }
   tState const* start(tDMAChannel* channel, i32* status) const override;
   tState const* stop(tDMAChannel*, i32*) const override { return this; }
   tState const* reset(tDMAChannel*, i32*) const override { return this; }
};

class tDMAChannel::tPauseState : public tState {
public:
   tDMAAttrVal state() const override { return kDMAPaused; }
   tState const* start(tDMAChannel* channel, i32* status) const override;
};

class tDMAChannel::tRunningState : public tState {
public:
   tDMAAttrVal state() const override { return kDMARunning; }
   tState const* pause(tDMAChannel* channel, i32* status) const override;
};
