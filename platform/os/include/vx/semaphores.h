#pragma once

#include <vx/result.h>

namespace nVx {

struct tSemaphore;
using tSemaphoreId = tSemaphore*;

inline constexpr int kSemTypeBinary = 0;
inline constexpr int kSemTypeMutex = 1;
inline constexpr int kSemTypeCounting = 2;

/// Options. Without the first, waiters are served in the order of their arrival.
inline constexpr int kSemQueueByPriority = 0x1;
inline constexpr int kSemInversionSafe = 0x8;

inline constexpr int kSemEmpty = 0;
inline constexpr int kSemFull = 1;

/// Modes of `semOpen`.
inline constexpr int kSemOpenCreate = 0x10000000;
inline constexpr int kSemOpenDeleteOnLastClose = 0x40000000;

/// Special waits of `semTake`.
inline constexpr int kTicksNoWait = 0;
inline constexpr int kTicksForever = -1;

/// These answer null on failure. A mutex may be taken again by its owner.
tSemaphoreId semBCreate(int options, int initialState);
tSemaphoreId semCCreate(int options, int initialCount);
tSemaphoreId semMCreate(int options);
tSemaphoreId semOpen(char const* name, int type, int initialState, int options, int mode, void* context);

/// Fails with `kErrnoUnavailable` when it was not to wait, and with `kErrnoTimeout` when the ticks ran out.
int semTake(tSemaphoreId semaphore, int ticks);

/// Works at interrupt level, except on a mutex, which only its owner may give.
int semGive(tSemaphoreId semaphore);

/// Wakes every waiter with success and leaves the count as it is.
int semFlush(tSemaphoreId semaphore);

/// Waiters fail with `kErrnoDeleted`.
int semDelete(tSemaphoreId semaphore);

/// Gives back one `semOpen`.
int semClose(tSemaphoreId semaphore);

} // namespace nVx
