#pragma once

#include <vx/result.h>

namespace nVx {

inline constexpr int kOpenReadOnly = 0;

/// Answers a descriptor or `kError`.
int open(char const* path, int flags, int mode);
int close(int descriptor);

struct tFile;

inline constexpr int kSeekSet = 0;
inline constexpr int kSeekCurrent = 1;
inline constexpr int kSeekEnd = 2;

/// As in standard C.
tFile* fopen(char const* path, char const* mode);
std::size_t fread(void* buffer, std::size_t size, std::size_t count, tFile* file);
std::size_t fwrite(void const* buffer, std::size_t size, std::size_t count, tFile* file);
int fseek(tFile* file, long offset, int origin);
int fflush(tFile* file);
int ferror(tFile* file);
int fclose(tFile* file);

inline constexpr std::uint32_t kModeTypeMask = 0xF000;
inline constexpr std::uint32_t kModeRegularFile = 0x8000;

struct tFileStatus {
   std::uint32_t mode;
   std::uint64_t size;
};

int stat(char const* path, tFileStatus* status);

struct tDirectory;

struct tDirectoryEntry {
   char const* name;
};

tDirectory* opendir(char const* path);

/// The next entry, valid until the next call, or null after the last.
tDirectoryEntry const* readdir(tDirectory* directory);
int closedir(tDirectory* directory);

} // namespace nVx
