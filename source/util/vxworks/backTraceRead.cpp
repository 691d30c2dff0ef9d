/*
 * Copies memory in probed steps, so that an unreadable address ends the copy with an error code.
 */
#include "util/tBackTrace.h"

#include <vx/memory.h>

#include <algorithm>
#include <bit>

i32 MoreBTReadBytesMach(tBackTrace const* /*context*/, void const* source, void* destination, u32 size)
{
   for (u32 done = 0; done < size;) {
      // Seven bytes go as 4, 2 and 1.
      u32 const width = std::bit_floor(std::min<u32>(size - done, sizeof(u32)));
      auto const* const from = reinterpret_cast<void const*>(uptr(source) + done);
      if (int const error = nVx::vxMemProbe(from, nVx::kProbeRead, int(width), static_cast<u8*>(destination) + done))
         return error;
      done += width;
   }
   return 0;
}
