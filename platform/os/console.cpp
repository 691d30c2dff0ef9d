/*
 * Formats a task's text and sends it to the host's standard output or, while capture is on,
 * collects it in a string that takeConsole hands over and empties.
 */
#include "os/kernel.h"

#include <vx/console.h>

#include <cstdio>
#include <cstdlib>

using namespace nSim;

namespace {

bool sCaptured = false;
std::string sCapturedText;

} // namespace

namespace nVx {

int printf(char const* format, ...)
{
   switchPoint();
   if (refusedInInterrupt("printf")) return kError;

   va_list arguments;
   va_start(arguments, format);
   char* text = nullptr;
   int const length = vasprintf(&text, format, arguments);
   va_end(arguments);
   if (length < 0) return length;

   if (sCaptured) {
      // The length is passed along, so text that holds a null character is kept whole.
      sCapturedText.append(text, length);
   } else {
      std::fwrite(text, 1, length, stdout);
      std::fflush(stdout);
   }
   std::free(text);
   return length;
}

int vsnprintf(char* buffer, std::size_t size, char const* format, va_list arguments)
{
   switchPoint();
   return std::vsnprintf(buffer, size, format, arguments);
}

} // namespace nVx

namespace nSim {

// Turning capture off keeps the text collected so far, which takeConsole can still fetch.
void captureConsole(bool captured) { sCaptured = captured; }

std::string takeConsole() { return std::exchange(sCapturedText, {}); }

void resetConsole()
{
   sCaptured = false;
   sCapturedText.clear();
}

} // namespace nSim
