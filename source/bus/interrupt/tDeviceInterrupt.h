#pragma once

#include <qvzor/core/tInterruptGroup.h>

/// A bus object's reservations on one interrupt line. It is a member of the line's group while it has any.
///
/// The bus object serialises `_reserve`, `_holds`, `_unlink` and `_relinquish`.
class tDeviceInterrupt : public tBusUnregisteredBaseClass {
public:
   using tISRData = tInterruptGroup::tISRData;

   /// Takes over the caller's reference to `group`.
   tDeviceInterrupt(iBus* bus, tInterruptGroup* group) : _bus{bus}, _group{group} {}

   /// Relinquishes what is left, and so waits for second resolvers that are running.
   ~tDeviceInterrupt() override;
   tDeviceInterrupt(tDeviceInterrupt const&) = delete;
   tDeviceInterrupt& operator=(tDeviceInterrupt const&) = delete;

   /// Returns the interrupt handle. After a failure the resolvers still belong to the caller.
   tISRData* _reserve(u32 key, u32 lineIndex, iBusInterruptResolver* first, iBusInterruptResolver* second,
                      bool ownsResolvers, i32* status);

   /// Compares addresses only, so `handle` may be stale.
   bool _holds(void const* handle) const;

   /// `_unlink`, then `_dispose`.
   void _relinquish(void*& handle, i32* status);

   /// Takes the entry out of the handler's sight and clears the handle, whatever the status. A handle that is not
   /// this object's stays, with kWarningInvalidObject and a null result.
   tISRData* _unlink(void*& handle, i32* status);

   /// Waits for the second resolver of an unlinked entry and frees the entry; null is ignored. The caller should hold
   /// no lock that the resolver may want.
   static void _dispose(tISRData* entry);

   /// Takes every entry out of the handler's sight, for a destructor that may come later, with no lock held.
   void _leaveGroup() { _group->_removeDeviceInterrupt(_groupHandle, nullptr); }

   i32 _runAtomicOperation(iBusAtomicOperation& operation) { return _group->runAtomicOperation(operation); }

   /// Asks the first resolvers until one answers. Interrupt context.
   tBusInterruptStatusCode _resolve();

   tInterruptGroup* _getGroup() const { return _group; }

private:
   friend class tBusTeardown;

   i32 _link(tISRData* entry);

   iBus* const _bus;
   tInterruptGroup* const _group;
   tDeviceInterrupt* _groupHandle = nullptr;
   tHandlerList<tISRData>* _entries = nullptr; ///< by descending key; null while there is none
   tDeviceInterrupt* _nextRetired = nullptr;   ///< among the lines that a teardown deletes when it ends
};
