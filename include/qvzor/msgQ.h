// Message queues: messages of any length, from any number of writers to one reader, through a ring that the reader
// owns. The reader must outlive its writers. For tasks only, unless an operation says otherwise.
//
// A message takes its length, rounded up to 4, and 4 bytes more. A timeout starts anew each time a wait is woken.
#pragma once

#include <qvzor/int64.h>
#include <qvzor/status.h>

/// The bits that `read` and `write` return. Once stored in the queue, a bit stays in every later result of both.
inline constexpr u32 kMsgQEndOfData = 0x1;       ///< `read` shows it only once the queue is empty.
inline constexpr u32 kMsgQOverflow = 0x2;        ///< A write found no room and did not wait.
inline constexpr u32 kMsgQUnderflow = 0x4;       ///< A read found nothing and did not wait.
inline constexpr u32 kMsgQMessageTooLarge = 0x8; ///< Never stored.

/// Whether an overflow or underflow is stored in the queue, or only shown by the call that met it.
enum tMsgQStatusSetting : u32 { kMsgQStoreStatus, kMsgQDoNotStoreStatus };

/// All that a writer needs to know of a reader.
struct tMsgQBoundaryHandle {
   struct tEventToken {
      u32 object = 0;
      u32 flags = 0;
   };

   u32 tag = 0;
   u64 bufferAddress;
   u32 bufferSize = 0;
   u32 reserved1 = 0;
   tEventToken dataEvent;
   tEventToken spaceEvent;
   u32 reserved2 = 0;
};

static_assert(sizeof(tMsgQBoundaryHandle) == 40);

class iMsgQRead {
public:
   /// Takes the oldest message, waiting up to `timeoutMs` for one; kStatusMsgQEmpty when not to wait. At the end of
   /// the data it returns `kMsgQEndOfData` and no error. A message that does not fit stays in the queue, with
   /// kStatusBufferTooSmall and its size in `bytesRead`. Several tasks may read.
   virtual u32 read(void* buffer, u32 bufferSize, u32 timeoutMs, tMsgQStatusSetting setting, u32* bytesRead,
                    i32* status) = 0;

   virtual tMsgQBoundaryHandle getBoundaryHandle(i32* status = nullptr) = 0;

   /// Null pointers are skipped. Any context may call, whatever the status.
   virtual void getSpaceInfo(u32* usedBytes, u32* freeBytes, u32* usedPercent, u32* freePercent,
                             i32* status = nullptr) const = 0;

   virtual ~iMsgQRead() = default;
};

class iMsgQWrite {
public:
   /// Appends one message, waiting up to `timeoutMs` for room. kStatusMsgQFull when not to wait, after the end of the
   /// data, and instead of waiting for ever for more room than the queue has. May run at interrupt level with
   /// `kNoWait`. Interrupts are locked out while the message is copied.
   virtual u32 write(void const* data, u32 size, u32 timeoutMs, tMsgQStatusSetting setting, u32* bytesWritten,
                     i32* status) = 0;

   /// Ends the data, for all writers and for good. Any context may call.
   virtual void setEof() = 0;

   /// As the reader's.
   virtual void getSpaceInfo(u32* usedBytes, u32* freeBytes, u32* usedPercent, u32* freePercent,
                             i32* status = nullptr) const = 0;

   virtual ~iMsgQWrite() = default;
};

class tMsgQReadFactory {
public:
   struct tParam {
      u32 version = 1;
      u32 bufferSize = 0; ///< The room for messages, rounded up to 4.
      u32 tag = 0;        ///< Passed on in the boundary handle.
      u32 reserved1 = 0;  ///< Both must be 0, else kStatusNotSupported.
      u32 reserved2 = 0;
      u32 spare = 0;
   };

   static iMsgQRead* create(tParam const& param, i32* status = nullptr);

   /// Works whatever the status. Null is ignored.
   static void destroy(iMsgQRead* reader, i32* status = nullptr);
};

/// Where a writer runs. All are alike on this platform; any other value is kStatusNotSupported.
enum tMsgQWriterKind : u32 { kMsgQWriterUserMode = 1, kMsgQWriterKernelMode = 2, kMsgQWriterAnyContext = 7 };

class tMsgQWriteFactory {
public:
   struct tParam {
      u32 version = 1;
      tMsgQBoundaryHandle handle{};
      u32 spare = 0;
      tMsgQWriterKind kind = kMsgQWriterAnyContext;
   };

   static iMsgQWrite* create(tParam const& param, i32* status = nullptr);

   /// Works whatever the status. Null is ignored.
   static void destroy(iMsgQWrite* writer, i32* status = nullptr);
};

extern "C" {
iMsgQRead* tMsgQReadFactory_create(u32 bufferSize, u32 tag, u32 spare, u32 reserved1, u32 reserved2, i32* status);
void tMsgQReadFactory_destroy(iMsgQRead* reader, i32* status);
u32 iMsgQRead_read(iMsgQRead* reader, void* buffer, u32 bufferSize, u32 timeoutMs, tMsgQStatusSetting setting,
                   u32* bytesRead, i32* status);
tMsgQBoundaryHandle iMsgQRead_getBoundaryHandle(iMsgQRead* reader, i32* status);
void iMsgQRead_getSpaceInfo(iMsgQRead const* reader, u32* usedBytes, u32* freeBytes, u32* usedPercent,
                            u32* freePercent);

iMsgQWrite* tMsgQWriteFactory_create(tMsgQBoundaryHandle const* handle, tMsgQWriterKind kind, u32 spare, i32* status);
void tMsgQWriteFactory_destroy(iMsgQWrite* writer, i32* status);
u32 iMsgQWrite_write(iMsgQWrite* writer, void const* data, u32 size, u32 timeoutMs, tMsgQStatusSetting setting,
                     u32* bytesWritten, i32* status);
void iMsgQWrite_setEof(iMsgQWrite* writer);
void iMsgQWrite_getSpaceInfo(iMsgQWrite const* writer, u32* usedBytes, u32* freeBytes, u32* usedPercent,
                             u32* freePercent);

/// These do nothing on this target.
void printQRead(iMsgQRead const* reader);
void printQWrite(iMsgQWrite const* writer);
}
