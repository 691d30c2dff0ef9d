// Console output. Any context may call and nothing is allocated, but nothing is printed at interrupt level and the
// console shows only the first 254 characters of a text.
#pragma once

#include <qvzor/types.h>

/// A level belongs to the first band whose constant is not below it.
inline constexpr i32 kLogLevelFatal = 10;
inline constexpr i32 kLogLevelWarning = 20;
inline constexpr i32 kLogLevelNotice = 30;
inline constexpr i32 kLogLevelInfo = 40;

/// Writes "[tag] [category] ", the level's word, the location and the message as one line. An empty tag or category
/// is left out.
void _zorLogEvent(char const* tag, char const* location, i32 level, char const* category, char const* format, ...);

/// The platform's log sink: here, the console.
i32 _zorPrintToLog(i32 level, char const* line);

/// Prints on the console and returns the length that the whole text would have.
int ssprintf(char const* format, ...);

/// `ssprintf`, then `ssHalt` if the halt flag of the level's band is set.
int _ssDebugPrintf(i32 level, char const* format, ...);

/// The halt flags. The first two are set at load: clear them if `_ssDebugPrintf` is to return at those levels.
extern u32 ssAssertFatalHalt;
extern u32 ssAssertWarningHalt;
extern u32 ssAssertNoticeHalt;
extern u32 ssAssertInfoHalt;

/// Holds the calling task in place for good.
[[noreturn]] void ssHalt();

/// Does nothing on this target.
void _ssDebugPrintRawStack();

void _ssConsolePrint(char const* text);
