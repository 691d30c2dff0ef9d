#include <qvzor/text.h>

#include <vx/console.h>

#include <algorithm>

i32 _ssVSNPrintf(char* buffer, u32 size, char const* format, va_list arguments)
{
   i32 const length = nVx::vsnprintf(buffer, size, format, arguments);

   // After an error only the first byte is known to exist: `zorSPrintf` passes a size far beyond its buffer.
   if (size > 0) buffer[length < 0 ? 0 : std::min<u32>(length, size - 1)] = '\0';
   return length;
}
