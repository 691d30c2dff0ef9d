#pragma once

#include <qvzor/types.h>

/// One walk along a stack whose frames each begin with the address of the caller's frame.
struct tBackTrace {
   /// Answers 0, or an error where a plain read would fault.
   using tRead = i32 (*)(tBackTrace const* context, void const* source, void* destination, u32 size);

   /// Stores the call addresses of up to `count` frames after the first `skip`, and returns how many.
   u32 walk(void** frames, u32 count, std::uint64_t skip) const;

   tRead read;
   uptr pc;
   uptr linkRegister; ///< Where the walk goes on if `pc` is at a system call, which has no frame.
   uptr frame;
};

/// The read function of this platform.
i32 MoreBTReadBytesMach(tBackTrace const* context, void const* source, void* destination, u32 size);
