#include "storage/tDevStorageAccessorFile.h"

#include <vx/files.h>

#include <utility>

namespace {

constexpr char kStorePath[] = "/c/persist.zor";

class tDevStorageAccessorVxWorks final : public tDevStorageAccessorFile {
public:
   /// `path` must outlive the accessor.
   tDevStorageAccessorVxWorks(char const* path, i32* status) : tDevStorageAccessorFile{status}, _path{path} { _load(); }
   ~tDevStorageAccessorVxWorks() override { _unload(); }

   void open(i32* callerStatus) override
   {
      tStatus status{callerStatus};
      if (status.failed() || _file) return;

      // The second mode empties a file that is there, so no other failure may lead to it.
      _file = nVx::fopen(_path, "rb+");
      if (!_file && nVx::errnoGet() == nVx::kErrnoNoSuchFile) {
         _file = nVx::fopen(_path, "wb+");
         if (_file) _forgetEntries();
      }
      if (!_file) status.set(kStatusFileOpenFailed);
   }

   u32 readBlock(u32 offset, void* buffer, u32 size, i32* callerStatus) override
   {
      tStatus status{callerStatus};
      if (status.failed() || size == 0) return 0;

      bool const sought = _seek(offset);
      u32 const count = sought ? u32(nVx::fread(buffer, 1, size, _file)) : 0;

      // Bytes that are missing from a file that reads well show that it is shorter than it claims.
      bool const wasCut = sought && nVx::ferror(_file) == 0;
      if (count != size) status.set(wasCut ? kStatusBadFile : kStatusFileReadFailed);
      return count;
   }

   void writeBlock(u32 offset, void const* buffer, u32 size, i32* callerStatus) override
   {
      tStatus status{callerStatus};
      if (status.failed() || size == 0) return;

      if (!_seek(offset) || nVx::fwrite(buffer, 1, size, _file) != size) status.set(kStatusFileWriteFailed);
   }

   void flush(i32* callerStatus) override
   {
      tStatus status{callerStatus};
      if (status.succeeded() && _file && nVx::fflush(_file) != nVx::kOk) status.set(kStatusFileWriteFailed);
   }

   void close(i32* status) override
   {
      if (_file && nVx::fclose(std::exchange(_file, nullptr)) != nVx::kOk) tStatus{status}.set(kStatusFileCloseFailed);
   }

private:
   bool _isOpen() const override { return _file != nullptr; }
   bool _seek(u32 offset) { return _file && nVx::fseek(_file, long(offset), nVx::kSeekSet) == nVx::kOk; }

   char const* _path;
   nVx::tFile* _file = nullptr;
};

} // namespace

tDevStorageAccessor* _createDevStorageAccessor(i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return nullptr;

   auto* const accessor = new tDevStorageAccessorVxWorks{kStorePath, status};
   if (accessor && status.succeeded()) return accessor;

   delete accessor;
   return status.set(kStatusMemoryFull, nullptr);
}

void _destroyDevStorageAccessor(tDevStorageAccessor* accessor) { delete accessor; }
