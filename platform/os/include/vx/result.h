// What every call of the operating system has in common.
//
// The headers in this folder are all that the module knows of its platform, C library included. A port supplies them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nVx {

inline constexpr int kOk = 0;
inline constexpr int kError = -1;

/// Reasons that `errnoGet` gives after `kError`.
inline constexpr int kErrnoNoSuchFile = 2;
inline constexpr int kErrnoInvalidObject = 0x3D0001;
inline constexpr int kErrnoUnavailable = 0x3D0002;
inline constexpr int kErrnoDeleted = 0x3D0003;
inline constexpr int kErrnoTimeout = 0x3D0004;
inline constexpr int kErrnoInvalidOperation = 0x3D00F0;

/// The calling task's `errno`.
int errnoGet();

/// Ends the program.
[[noreturn]] void abort();

} // namespace nVx
