// Locks, semaphores and events.
//
//    iSync* lock = syncOpen({.species = iSync::kMutex}, status);
//    { tScopedLock held{lock}; ... }
//    syncClose(lock);
//
// Opening, closing and waiting are for tasks. An interrupt handler may use the interrupt-level lock, and may release
// or set a semaphore or an auto-reset event.
#pragma once

#include <qvzor/status.h>

#include <concepts>

/// Attribute flags. Only `kSyncNamed` changes an object on this platform; the others say what the caller relies on,
/// and a species that cannot promise it refuses the open.
inline constexpr u32 kSyncNamed = 0x1;               ///< Shared by name. Not interrupt-level or read/write locks.
inline constexpr u32 kSyncExportable = 0x2;          ///< Its kernel token will be handed out. Not those two either.
inline constexpr u32 kSyncAnyMode = 0xC;             ///< Used from user and kernel mode. Not interrupt-level locks.
inline constexpr u32 kSyncImported = 0x20;           ///< Opened through a kernel token. Auto-reset events.
inline constexpr u32 kSyncSignalling = 0x40;         ///< Released by another than its taker. Semaphores and events.
inline constexpr u32 kSyncRecursive = 0x10000;       ///< Taken again by its owner. Mutexes.
inline constexpr u32 kSyncReaderPreferred = 0x20000; ///< Read/write locks.
inline constexpr u32 kSyncInterruptSafe = 0x100000;  ///< Interrupt-level locks.

class iSync {
public:
   enum tSpecies : u32 {
      kMutex,     ///< Re-entrant for its owner, and safe against priority inversion. Held for good if its owner ends.
      kSemaphore, ///< Counting.
      kEventAuto, ///< A release lets one waiter through, or is kept for the next.
      kEventGate, ///< A release lets everybody through until the state is set to 0.
      kIsrLock,   ///< Keeps out other tasks and interrupt handlers. Never waits, and does not nest.
      kRWLock,    ///< Many readers or one writer. Readers pass a waiting writer, which may starve.
   };

   /// Read/write locks take the first and the last two; semaphores and events treat the first three alike.
   enum tAcquireAttr : u32 {
      kAcquireDefault = 0,
      kAcquireInterruptible = 1,
      kAcquireUninterruptible = 2,
      kAcquireShared = 0x10,
      kAcquireExclusive = 0x20,
   };

   enum tAttribute : u32 { kEventState };
   enum tAttributeKernelToken : u32 { kKernelToken };

   /// Lets other code open the same mutex, semaphore or event, for as long as somebody holds it open.
   struct tKernelToken {
      uptr object = 0;
      u32 flags = 0;
   };

   struct tParam {
      u32 version = 1;
      tSpecies species = kMutex;
      u32 flags = 0;
      char const* name = nullptr; ///< Read only with `kSyncNamed`.
      tKernelToken token{};       ///< When it names an object, that one is opened again.
      u32 initialValue = 0;       ///< A semaphore's count; for an event, non-zero is set.
      u32 maximumCount = 0;       ///< Of a semaphore. Not enforced.
      tKernelToken spareTokens[2]{};
   };

   /// Holders give their references back with `syncClose`, never delete the object.
   virtual ~iSync() = default;

   /// Returns 1 when acquired, else 0; kStatusTimeout when the time ran out. Timeouts are cut to whole clock ticks,
   /// but never to none. A read/write lock is taken exclusively unless the attribute says otherwise.
   /// Tasks; waits up to the timeout. An interrupt handler may take only an interrupt-level lock, which never waits.
   /// kStatusOSError when a call of the system fails.
   virtual u32 acquire(u32 timeoutMs, i32* status = nullptr) = 0;
   /// Tasks, as above. kStatusNotSupported for an attribute that the species does not take, and on a mutex or an
   /// interrupt-level lock for any.
   virtual u32 acquire(tAcquireAttr attribute, u32 timeoutMs, i32* status) = 0;

   /// Does nothing under a negative status (but for a read/write lock), so unlock with a status of your own.
   /// Tasks; an interrupt handler may release a semaphore, an auto-reset event or an interrupt-level lock.
   /// kStatusOSError when a call of the system fails, as the release of a mutex that the caller does not hold does;
   /// kStatusNotSupported for a read/write lock that nobody holds.
   virtual void release(i32* status = nullptr) = 0;

   // Events take `kEventState`, and the first four species have a kernel token. All else is kStatusNotSupported.
   /// Any level. kStatusNotSupported for every species.
   virtual void release(void* context, i32* status) = 0;
   /// Any level. kStatusNotSupported for every species.
   virtual u32 get(tAttribute attribute, i32* status = nullptr) = 0;
   /// Any level. The token of a mutex, semaphore or event; kStatusNotSupported and no token for the other two.
   virtual tKernelToken get(tAttributeKernelToken attribute, i32* status = nullptr) = 0;
   /// Tasks; an interrupt handler may set an auto-reset event, but not clear it. kEventState of an event: non-zero
   /// sets it, as a release does, and 0 clears it. kStatusOSError when a call of the system fails.
   virtual void set(tAttribute attribute, u32 value, i32* status = nullptr) = 0;
   /// Any level. kStatusNotSupported for every species.
   virtual void get(tAttribute attribute, void* buffer, u32* size, i32* status) = 0;
   /// Any level. kStatusNotSupported for every species.
   virtual void set(tAttribute attribute, void* buffer, u32 size, i32* status) = 0;
};

static_assert(!kTargetWordSize || (sizeof(iSync::tKernelToken) == 8 && sizeof(iSync::tParam) == 48));

/// Makes an object with one reference. kStatusNotSupported for flags that the species does not take, and also when
/// there is no memory for the object.
iSync* syncOpen(iSync::tParam const& param, i32* status = nullptr);

/// Takes one more reference.
iSync* syncOpen(iSync* sync, i32* status = nullptr);

/// Gives a reference back, whatever the status; the last one deletes the object. Null is ignored.
void syncClose(iSync* sync, i32* status = nullptr);

/// Holds a lock until the end of the scope: an `iSync*`, or any object with `acquire()` and `release()`.
template <typename tLockable>
class [[nodiscard]] tScopedLock {
public:
   explicit tScopedLock(tLockable& lock) requires requires { lock.acquire(); } : _lock{lock}
   {
      _lock.acquire();
   }

   ~tScopedLock() { _lock.release(); }
   tScopedLock(tScopedLock const&) = delete;
   tScopedLock& operator=(tScopedLock const&) = delete;

private:
   tLockable& _lock;
};

/// For a step that must not be left undone, such as one that puts back what was changed for a call made without the
/// lock: a take that fails is tried again until the lock is held.
inline constexpr struct tUntilHeld {
} kUntilHeld;

/// It waits without limit and uses a status of its own, so an error of the caller's never leaves the lock held. A take
/// can still fail, and then the lock is not held: the caller asks, or lets the status tell it.
template <>
class [[nodiscard]] tScopedLock<iSync> {
public:
   /// A null lock is not taken.
   explicit tScopedLock(iSync* lock) : _lock{lock} { acquire(); }

   /// Takes the lock unless the status has failed. Whenever the lock is not held the status is negative: with the
   /// take's failure, or kStatusNotAvailable for a null lock.
   tScopedLock(iSync* lock, tStatus& status) : _lock{status.succeeded() ? lock : nullptr}
   {
      if (_lock) _held = _lock->acquire(kWaitForever, status) != 0;
      if (!_held) status.set(lock ? kStatusOSError : kStatusNotAvailable);
   }

   tScopedLock(iSync* lock, tUntilHeld) : _lock{lock}
   {
      while (_lock && !_held) acquire();
   }

   ~tScopedLock() { release(); }
   tScopedLock(tScopedLock const&) = delete;
   tScopedLock& operator=(tScopedLock const&) = delete;

   bool isHeld() const { return _held; }

   /// These let go of the lock and take it back within the scope, around a wait.
   void release()
   {
      if (_held) _lock->release();
      _held = false;
   }

   void acquire()
   {
      if (_lock && !_held) _held = _lock->acquire(kWaitForever) != 0;
   }

private:
   iSync* _lock;
   bool _held = false;
};

// The lvalue form ties with the guide of the primary template's constructor, and a written guide wins the tie.
template <std::convertible_to<iSync*> tPointer>
tScopedLock(tPointer&) -> tScopedLock<iSync>;
template <std::convertible_to<iSync*> tPointer>
tScopedLock(tPointer&&) -> tScopedLock<iSync>;
template <std::convertible_to<iSync*> tPointer, typename tHow>
tScopedLock(tPointer&, tHow&&) -> tScopedLock<iSync>;
template <std::convertible_to<iSync*> tPointer, typename tHow>
tScopedLock(tPointer&&, tHow&&) -> tScopedLock<iSync>;

extern "C" {
/// `name` and `token` may be null.
iSync* iSync_openMutex(u32 flags, char const* name, iSync::tKernelToken const* token, i32* status);
iSync* iSync_openIsrLock(u32 flags, char const* name, iSync::tKernelToken const* token, i32* status);
iSync* iSync_openSemaphore(u32 flags, u32 initialCount, u32 maximumCount, char const* name,
                           iSync::tKernelToken const* token, i32* status);
iSync* iSync_openEventAuto(u32 flags, u32 initialState, char const* name, iSync::tKernelToken const* token,
                           i32* status);
iSync* iSync_openEventGate(u32 flags, u32 initialState, char const* name, iSync::tKernelToken const* token,
                           i32* status);
iSync* iSync_openExisting(iSync* sync, i32* status);
void iSync_close(iSync* sync, i32* status);
u32 iSync_acquire(iSync* sync, u32 timeoutMs, i32* status);
void iSync_release(iSync* sync, i32* status);
void iSync_setEventState(iSync* sync, u32 state, i32* status);

/// Stores the token and returns `token`; kStatusInvalidObject when either pointer is null.
iSync::tKernelToken* iSync_getKernelToken(iSync* sync, iSync::tKernelToken* token, i32* status);
}
