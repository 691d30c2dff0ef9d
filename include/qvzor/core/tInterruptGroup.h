#pragma once

#include <qvzor/bus.h>
#include <qvzor/core/busHeap.h>

class tBusManager;
class tDeviceInterrupt;
class tLock;

template <typename T>
class tHandlerList;

/// One interrupt line: the device interrupts that it serves, and the lock that keeps its handler out.
///
/// The handler is connected while the group has members. It walks the lists without a lock, so they change only
/// inside an atomic operation of the group. Groups are counted: give one up with `destroy`.
class tInterruptGroup : public tBusRegisteredBaseClass {
public:
   /// One interrupt reservation. Its address is the driver's handle.
   struct tISRData {
      static void* operator new(std::size_t size) noexcept { return _busAllocate(size); }
      static void operator delete(void* entry) { _busFree(entry); }
      ~tISRData();

      tInterruptGroup* group;
      tDeviceInterrupt* deviceInterrupt;
      u32 lineIndex;
      bool ownsResolvers;
      iBusInterruptResolver* first;
      iBusInterruptResolver* second; ///< may be null
      void* cookie;
      u32 key; ///< higher keys are asked first

      /// A reference that the second resolver gave up while it ran, to be released once it has returned.
      iBus* releasedAfterwards = nullptr;
   };

   /// A pass asks every member once; an iterative one goes on until nobody claims. Only the two locked levels keep
   /// the hardware handler out; the others are for interrupt context.
   enum tInterruptGroupServiceLevel : u32 {
      kServiceLocked = 0,
      kServiceDirect = 1,
      kServiceFromHandler = 2,
      kServiceIterativeLocked = 3,
      kServiceIterativeDirect = 4,
      kServiceDirectAlternate = 5,
   };

   /// `new (kUnfiled)` makes a group that `find` does not know.
   static void* operator new(std::size_t size, u32 id) noexcept;

   /// The group with one more reference, or null.
   static tInterruptGroup* find(u32 id);

   /// Gives up a reference as `destroy` does. A second resolver that gives up the last one inside a pass leaves the
   /// group to the end of the pass.
   void _dropReference();

   /// Runs the operation with the handler kept out and returns its result. It nests, and resolvers may call it.
   i32 runAtomicOperation(iBusAtomicOperation& operation);

   /// Runs a pass. Returns 0 when nobody claimed, or kStatusNotPossible for an unknown level.
   i32 _serviceHardwareInterrupt(tInterruptGroupServiceLevel level);

   /// Runs the entry's second resolver, which may end the entry and the group, and then releases what it handed on.
   void _serviceSoftwareInterrupt(tISRData* entry);

   /// Threads only. Returns the handle that `_removeDeviceInterrupt` takes back, whatever the status, and clears.
   tDeviceInterrupt* _addDeviceInterrupt(tDeviceInterrupt* member, i32* status);
   void _removeDeviceInterrupt(tDeviceInterrupt*& handle, i32* status);

   static void* _extractSecondaryInterruptCookie(tISRData const* entry) { return entry->cookie; }

   /// What the group needs to run one entry's second resolver later, or null to run it inside the pass. Null with a
   /// failed status when what it needs cannot be had.
   virtual void* _createSecondaryInterruptCookie(i32* status);

   /// Waits until the second resolver has returned, then clears the cookie. Called by that resolver itself, it leaves
   /// the cookie set and takes over the entry, to delete it when the resolver returns.
   virtual void _destroySecondaryInterruptCookie(void*& cookie);

   /// Hands a claimed entry on to its second resolver. Interrupt context.
   virtual void _postSecondaryInterrupt(tISRData* entry);

   /// Whether the entry's second resolver runs on the calling thread, which so cannot wait for it to run.
   virtual bool _isSecondaryThread(tISRData const* entry) const;

   virtual i32 _installHardwareHandler() = 0;
   virtual i32 _removeHardwareHandler() = 0;
   virtual i32 _runAtomicOperation(iBusAtomicOperation& operation) = 0;

protected:
   tInterruptGroup();
   ~tInterruptGroup() override;

   /// An implementation whose lock does not nest tells when the calling thread has taken it and gives it up.
   void _setLockState(u32 held);

private:
   class tPass;
   class tService;

   i32 _addFirstMember(tDeviceInterrupt* member);
   i32 _removeLastMember();

   i32 _resolve();
   i32 _resolveIteratively();
   bool _sweep();
   void _rotate();
   u32 _memberCount() const;

   tBusManager* const _manager;
   tLock* const _groupLock; ///< serialises joining and leaving; null when it could not be made
   bool _lockHeld = false;
   u32 _passesRunning = 0;
   u32 _servicesRunning = 0;   ///< passes that callers asked for, with the atomic operations around them
   u32 _droppedReferences = 0; ///< given up while services ran
   u32 _holderKey = 0;         ///< the thread that holds the lock or runs the pass
   tHandlerList<tDeviceInterrupt>* _members = nullptr;
   u32 _startIndex = 0; ///< the member that the next pass asks first
};
