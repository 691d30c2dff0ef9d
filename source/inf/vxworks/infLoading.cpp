#include "inf/infLoading.h"

#include <qvzor/text.h>

#include "inf/tDevInfCollection.h"
#include "inf/tDevInfParser.h"

#include <vx/files.h>

namespace {

constexpr char kInfDirectory[] = "/c/KELDA/System/inf/";
constexpr std::string_view kInfExtension = ".inf";
constexpr u32 kPieceSize = 65534;

/// Static, because it is larger than a task's stack.
char gHACKFileBuffer[kPieceSize + 1];

void parseFile(nVx::tFile* file, tDevInfParser& parser, tStatus& status)
{
   while (status.succeeded()) {
      auto const count = u32(nVx::fread(gHACKFileBuffer, 1, kPieceSize, file));
      if (nVx::ferror(file)) return status.set(kStatusFileReadFailed);
      if (count == 0) return;

      gHACKFileBuffer[count] = '\0';
      parser.parse(gHACKFileBuffer, count, status);
   }
}

} // namespace

void _loadInfDirectory(i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;

   nVx::tDirectory* const directory = nVx::opendir(kInfDirectory);
   if (!directory) return status.set(kStatusFileOpenFailed);

   while (nVx::tDirectoryEntry const* const entry = nVx::readdir(directory)) {
      tStatus fileStatus;
      tSSString path{kInfDirectory};
      if (path.append(entry->name).failed())
         fileStatus.set(kStatusMemoryFull);
      else if (_isInfFile(path.c_str()))
         _loadInfFile(path.c_str(), fileStatus);
      status.set(fileStatus.code());
   }
   nVx::closedir(directory);
}

bool _isInfFile(char const* path)
{
   u32 const length = zorStrLen(path);
   if (length < kInfExtension.size()) return false;
   if (zorStriCmp(path + length - kInfExtension.size(), kInfExtension.data()) != 0) return false;

   nVx::tFileStatus file;
   return nVx::stat(path, &file) == nVx::kOk && (file.mode & nVx::kModeTypeMask) == nVx::kModeRegularFile;
}

void _loadInfFile(char const* path, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;

   nVx::tFile* const file = nVx::fopen(path, "r");
   if (!file) return status.set(kStatusFileOpenFailed);

   if (tDevInfParser* const parser = _createDevInfParser(path, status)) {
      parseFile(file, *parser, status);
      if (tDevInfCollection::_singleton) tDevInfCollection::_singleton->_addFile(*parser, status);
      _destroyDevInfParser(parser);
   }
   nVx::fclose(file);
}
