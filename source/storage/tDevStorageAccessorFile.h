#pragma once

#include <qvzor/core/tLock.h>

#include "storage/tDevStorageAccessor.h"
#include "storage/tDevStorageDirectory.h"

#include <optional>

/// The store as one file, which is changed in place. A platform's form supplies the file's five operations.
///
/// The header marks the file as bad for as long as a change is under way, so one that is cut short gives an empty
/// store at the next start, never wrong data.
class tDevStorageAccessorFile : public tDevStorageAccessor {
public:
   void createStorageSpace(tDevice* /*device*/, i32* /*status*/) override {}
   void remove(tDevice* device, u32 key, i32* status) override;
   void set(tDevice* device, u32 key, tDevUserData const* data, i32* status, u32 flags) override;
   tDevUserData* get(tDevice* device, u32 index, u32& key, i32* status, u32 flags) override;

   /// Opening an open file does nothing. Only `close` acts under a negative status.
   virtual void open(i32* status) = 0;
   /// Answers the bytes read: kStatusBadFile when the file ends before them, kStatusFileReadFailed when it cannot be
   /// read.
   virtual u32 readBlock(u32 offset, void* buffer, u32 size, i32* status) = 0;
   virtual void writeBlock(u32 offset, void const* buffer, u32 size, i32* status) = 0;
   virtual void flush(i32* status) = 0;
   virtual void close(i32* status) = 0;

protected:
   explicit tDevStorageAccessorFile(i32* status) : _lock{status} {}

   virtual bool _isOpen() const = 0;

   /// For the form's constructor and destructor, since they need its operations.
   void _load();
   void _unload();

   /// For `open`, when it had to create the file.
   void _forgetEntries();

private:
   using tBytes = std::span<u8 const>;

   /// Bytes of the data area as they were before a change.
   struct tUndo {
      u32 offset;
      tSSVector<u8> bytes;
   };

   /// Tries again to read a file that could not be read before, and fails as long as it still cannot be.
   void _readIfUnread(tStatus& status);
   void _prepare(tStatus& status);
   void _endCall(u32 flags, tStatus& status);
   tSSVector<u8> _read(u32 offset, u32 size, tStatus& status);
   void _readListed(u32 offset, void* buffer, u32 size, tStatus& status);
   tDevUserData* _readEntry(std::string_view prefix, u32 index, u32& key, tStatus& status);

   void _store(std::string_view name, tBytes data, tStatus& status);
   void _remove(std::string_view name, tStatus& status);
   void _append(std::string_view name, tBytes data, tStatus& status);
   void _overwrite(tDevStorageRecord const& record, tBytes data, tStatus& status);
   void _compact(tDevStorageRecord const& dropped, std::optional<tBytes> replacement, tStatus& status);

   void _commit(tDevStorageDirectory changed, tBytes data, tUndo undo, tStatus& status);
   void _write(tDevStorageDirectory const& directory, u32 offset, tBytes data, tStatus& status);
   void _writeHeader(tDevStorageHeader header, bool valid, tStatus& status);
   void _takeBack(tStatus& status);

   tLock _lock;
   tDevStorageDirectory _directory;
   std::optional<tUndo> _undo; ///< Present while the file holds a failed change that could not yet be taken back.
   i32 _readFailure = kStatusSuccess; ///< Why a file that is there has not been read; it stays as it is till then.
};
