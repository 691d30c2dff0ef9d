// The module's own log lines.
#pragma once

#include <qvzor/log.h>

#include <type_traits>

/// Logs under the module's tag. Formats use plain "%d", "%u" and "%x" for 32-bit words on every build.
template <typename... tArguments>
void logEvent(char const* location, i32 level, char const* category, char const* format, tArguments... arguments)
{
   static_assert(((std::is_pointer_v<tArguments> || (std::is_scalar_v<tArguments> && sizeof(tArguments) <= 4)) && ...),
                 "a log line takes texts, pointers and words of up to 32 bits");
   _zorLogEvent("qvzors", location, level, category, format, arguments...);
}

#define ZOR_TEXT_OF(token) #token
#define ZOR_EXPANDED_TEXT_OF(token) ZOR_TEXT_OF(token)

/// "./source/<file>:<line> - "; the build makes the path relative.
#define ZOR_LOCATION __FILE__ ":" ZOR_EXPANDED_TEXT_OF(__LINE__) " - "

/// Logs a failure, with the place of the call: `ZOR_LOG_FAILURE("open: Memory full. status=%d\n", status.code());`
#define ZOR_LOG_FAILURE(...) logEvent(ZOR_LOCATION, kLogLevelWarning, "", __VA_ARGS__)
