#pragma once

#include <vx/result.h>

#include <cstdarg>

namespace nVx {

/// As in standard C.
[[gnu::format(printf, 1, 2)]] int printf(char const* format, ...);
int vsnprintf(char* buffer, std::size_t size, char const* format, va_list arguments);

} // namespace nVx
