/*
 * Serves file calls from the host's file system, with drive paths mapped into the root folder that
 * resetFiles sets. Calls that open, read, write or close a file first ask fileCallFails whether
 * they are to fail; those that take a path resolve it through hostPathOf. Open descriptors, files
 * and directories are recorded under the path that the caller gave, so that listFiles can name
 * what is still open and resetFiles can release it.
 */
#include "os/kernel.h"
#include "os/tTemporaryFolder.h"

#include <vx/files.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <list>

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace nSim;
namespace fs = std::filesystem;

struct nVx::tFile {
   std::string path;
   std::FILE* host;
   // Set when a read or write is made to fail, since the host's stream knows nothing of it. ferror
   // reports either kind.
   bool failed = false;
};

struct nVx::tDirectory {
   std::string path;
   // A snapshot taken by opendir, so files that come or go later do not disturb the reading.
   std::vector<std::string> names;
   std::size_t next = 0;
   tDirectoryEntry entry{};
};

namespace {

constexpr std::string_view kDrive = "/c/";

fs::path sRoot;
std::map<int, std::string> sDescriptors;
// Lists, because callers hold pointers to the records, which must keep their addresses as others
// come and go.
std::list<nVx::tFile> sFiles;
std::list<nVx::tDirectory> sDirectories;

std::vector<std::string> sortedListing(fs::path const& folder)
{
   std::vector<std::string> names;
   std::error_code unreadable;
   // A folder that cannot be opened gives an empty list, not an exception.
   for (auto const& entry : fs::directory_iterator{folder, unreadable}) names.push_back(entry.path().filename());
   // The order makes searches repeatable: if a folder holds README and readme, spellingIn answers
   // README for Readme, as capitals sort first.
   std::ranges::sort(names);
   return names;
}

/// The name under which `folder` holds `name`, in whatever case; `name` itself if it does not.
std::string spellingIn(fs::path const& folder, std::string const& name)
{
   if (access((folder / name).c_str(), F_OK) == 0) return name;
   for (auto const& candidate : sortedListing(folder)) {
      if (strcasecmp(candidate.c_str(), name.c_str()) == 0) return candidate;
   }
   return name;
}

/// Paths on the drive lead into the root folder and cannot climb out of it. All others are the host's own.
fs::path hostPathOf(char const* path)
{
   if (strncasecmp(path, kDrive.data(), kDrive.size()) != 0) return path;
   // The host finds no file under an empty path, so drive paths fail while no root is set.
   if (sRoot.empty()) return {};

   fs::path resolved = sRoot;
   // The slash that ends the drive prefix is kept, so the rest is an absolute path, and
   // normalising one drops any `..` at its top: /c/../x becomes /../x, then /x, then x below the
   // root.
   for (auto const& name : fs::path{path + kDrive.size() - 1}.lexically_normal().relative_path()) {
      resolved /= spellingIn(resolved, name);
   }
   return resolved;
}

bool fileCallFails(tCall call)
{
   bool const failing = fails(call) || refusedInInterrupt("a file call");
   if (failing) failWith(EIO);
   return failing;
}

template <typename T>
void forget(std::list<T>& records, T const* record)
{
   records.remove_if([&](T const& other) { return &other == record; });
}

} // namespace

namespace nVx {

int open(char const* path, int flags, int mode)
{
   if (fileCallFails(kFileOpen)) return kError;
   int const descriptor = ::open(hostPathOf(path).c_str(), flags, mode);
   if (descriptor < 0) return failWith(errno);
   sDescriptors[descriptor] = path;
   return descriptor;
}

int close(int descriptor)
{
   // A call that is made to fail still closes the descriptor. One that open did not hand out, or
   // that was closed before, is refused without reaching the host.
   bool const failing = fileCallFails(kFileClose);
   return sDescriptors.erase(descriptor) && ::close(descriptor) == 0 && !failing ? kOk : kError;
}

tFile* fopen(char const* path, char const* mode)
{
   if (fileCallFails(kFileOpen)) return nullptr;
   std::FILE* const host = std::fopen(hostPathOf(path).c_str(), mode);
   if (host) return &sFiles.emplace_back(tFile{path, host});

   static_assert(kErrnoNoSuchFile == ENOENT);
   failWith(errno);
   return nullptr;
}

std::size_t fread(void* buffer, std::size_t size, std::size_t count, tFile* file)
{
   if (!fileCallFails(kFileRead)) return std::fread(buffer, size, count, file->host);
   file->failed = true;
   return 0;
}

std::size_t fwrite(void const* buffer, std::size_t size, std::size_t count, tFile* file)
{
   // A failing write leaves half of its data in the file, as a disk that fills up would.
   bool const failing = fileCallFails(kFileWrite);
   file->failed |= failing;
   // Of 5 items a failing call writes 2, and of 1 item none.
   return std::fwrite(buffer, size, failing ? count / 2 : count, file->host);
}

int fseek(tFile* file, long offset, int origin)
{
   static_assert(kSeekSet == SEEK_SET && kSeekCurrent == SEEK_CUR && kSeekEnd == SEEK_END);
   return fileCallFails(kFileSeek) ? kError : std::fseek(file->host, offset, origin);
}

int fflush(tFile* file) { return fileCallFails(kFileFlush) ? kError : std::fflush(file->host); }

int ferror(tFile* file) { return file->failed || std::ferror(file->host); }

int fclose(tFile* file)
{
   bool const failing = fileCallFails(kFileClose);
   bool const closed = std::fclose(file->host) == 0;
   // The record goes even when closing failed, as the host's stream is gone either way.
   forget(sFiles, file);
   return closed && !failing ? kOk : kError;
}

int stat(char const* path, tFileStatus* status)
{
   struct ::stat host;
   if (fileCallFails(kFileStatus) || ::stat(hostPathOf(path).c_str(), &host) != 0) return kError;
   *status = {.mode = host.st_mode, .size = std::uint64_t(host.st_size)};
   return kOk;
}

tDirectory* opendir(char const* path)
{
   if (fileCallFails(kDirectoryOpen)) return nullptr;
   fs::path const folder = hostPathOf(path);
   std::error_code missing;
   if (!is_directory(folder, missing)) return nullptr;
   return &sDirectories.emplace_back(tDirectory{path, sortedListing(folder)});
}

tDirectoryEntry const* readdir(tDirectory* directory)
{
   switchPoint();
   if (directory->next == directory->names.size()) return nullptr;
   directory->entry.name = directory->names[directory->next++].c_str();
   return &directory->entry;
}

int closedir(tDirectory* directory)
{
   switchPoint();
   forget(sDirectories, directory);
   return kOk;
}

} // namespace nVx

namespace nSim {

void listFiles(tLines& lines)
{
   for (auto const& descriptor : sDescriptors) lines.push_back("the open file " + descriptor.second);
   for (auto const& file : sFiles) lines.push_back("the open file " + file.path);
   for (auto const& directory : sDirectories) lines.push_back("the open directory " + directory.path);
}

void resetFiles(fs::path root)
{
   for (auto const& descriptor : std::exchange(sDescriptors, {})) ::close(descriptor.first);
   for (auto const& file : std::exchange(sFiles, {})) std::fclose(file.host);
   sDirectories.clear();
   sRoot = std::move(root);
}

tTemporaryFolder::tTemporaryFolder()
{
   std::string name = fs::temp_directory_path() / "qvzor-XXXXXX";
   if (!mkdtemp(name.data())) stopRun("cannot create the folder " + name);
   _path = name;
}

tTemporaryFolder::~tTemporaryFolder()
{
   // With an error code to fill, a failed removal is not thrown out of the destructor.
   std::error_code ignored;
   remove_all(_path, ignored);
}

} // namespace nSim
