#include <qvzor/log.h>

#include <qvzor/text.h>

#include <algorithm>

u32 ssAssertFatalHalt = 1;
u32 ssAssertWarningHalt = 1;
u32 ssAssertNoticeHalt = 0;
u32 ssAssertInfoHalt = 0;

namespace {

constexpr u32 kLineSize = 1024;
constexpr u32 kLongestUncutLine = kLineSize - 2;
constexpr u32 kConsoleTextSize = 255;

struct tBand {
   i32 highestLevel;
   char const* word;
   u32 const* haltFlag;
};

constexpr tBand kBands[] = {
   {kLogLevelFatal, " Fatal: ", &ssAssertFatalHalt},
   {kLogLevelWarning, " Warning: ", &ssAssertWarningHalt},
   {kLogLevelNotice, " Notice: ", &ssAssertNoticeHalt},
   {INT32_MAX, " Info: ", &ssAssertInfoHalt},
};

tBand const& bandOf(i32 level) { return *std::ranges::lower_bound(kBands, level, {}, &tBand::highestLevel); }

int printOnConsole(char const* format, va_list arguments)
{
   char text[kConsoleTextSize];
   int const length = _ssVSNPrintf(text, sizeof text, format, arguments);
   _ssConsolePrint(text);
   return length;
}

void appendLabel(char* line, char const* label)
{
   if (!label || !*label) return;
   for (char const* piece : {"[", label, "] "}) zorStrCat(line, piece, kLineSize);
}

} // namespace

void _zorLogEvent(char const* tag, char const* location, i32 level, char const* category, char const* format, ...)
{
   char line[kLineSize] = "";
   appendLabel(line, tag);
   appendLabel(line, category);
   zorStrCat(line, bandOf(level).word, kLineSize);
   if (location) zorStrCat(line, location, kLineSize);

   u32 const headLength = zorStrLen(line);
   va_list arguments;
   va_start(arguments, format);
   i32 const messageLength = zorVSNPrintf(line + headLength, kLineSize - headLength, format, arguments);
   va_end(arguments);

   if (messageLength < 0 || headLength + messageLength > kLongestUncutLine) {
      line[kLongestUncutLine] = '\0';
      zorStrCat(line, "\n", kLineSize);
   }
   if (_zorPrintToLog(level, line) < 0) ssprintf("%s", line);
}

int ssprintf(char const* format, ...)
{
   va_list arguments;
   va_start(arguments, format);
   int const length = printOnConsole(format, arguments);
   va_end(arguments);
   return length;
}

int _ssDebugPrintf(i32 level, char const* format, ...)
{
   va_list arguments;
   va_start(arguments, format);
   int const length = printOnConsole(format, arguments);
   va_end(arguments);

   if (*bandOf(level).haltFlag) ssHalt();
   return length;
}
