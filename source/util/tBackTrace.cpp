#include "util/tBackTrace.h"

#include <qvzor/backTrace.h>

#include <algorithm>

namespace {

#ifdef __powerpc__
constexpr bool kPowerPC = true;
#else
constexpr bool kPowerPC = false;
#endif

constexpr uptr kInstructionSize = 4;
constexpr u32 kSystemCallInstruction = 0x44000002;
constexpr u32 kSystemCallReach = 3;
constexpr uptr kUnreadablePC = 0xFFFFFFFF;

/// The frames of `traceFromHere`, of `_zorGetCallStack` and of its caller.
constexpr u32 kOwnFrames = 3;

template <typename T>
bool readAt(tBackTrace const& trace, uptr address, T& value)
{
   return trace.read(&trace, reinterpret_cast<void const*>(address), &value, sizeof value) == 0;
}

bool isAtSystemCall(tBackTrace const& trace)
{
   u32 instruction;
   for (u32 i = 0; i < kSystemCallReach && readAt(trace, trace.pc - i * kInstructionSize, instruction); ++i)
      if (instruction == kSystemCallInstruction) return true;
   return false;
}

/// A bad address is reported as it is. Other processors' instructions need not be aligned.
uptr callAddressOf(tBackTrace const& trace, uptr pc)
{
   u32 instruction;
   uptr const misalignment = pc % kInstructionSize;
   bool const good = !(kPowerPC && misalignment != 0) && readAt(trace, pc - misalignment, instruction);
   return good ? pc - kInstructionSize : pc;
}

/// A PowerPC function saves its return address in its caller's frame; elsewhere it lies in the function's own.
uptr returnAddressOf(tBackTrace const& trace, uptr frame, uptr callersFrame)
{
   uptr pc;
   return readAt(trace, (kPowerPC ? callersFrame : frame) + sizeof(uptr), pc) ? pc : kUnreadablePC;
}

[[gnu::noipa]] uptr currentPC() { return uptr(__builtin_return_address(0)); }

[[gnu::noipa]] void traceFromHere(void** frames, u32 count, std::uint64_t skip, u32& stored)
{
   tBackTrace const trace{MoreBTReadBytesMach, currentPC(), 0, uptr(__builtin_frame_address(0))};
   stored = trace.walk(frames, count, skip);
}

} // namespace

u32 tBackTrace::walk(void** frames, u32 count, std::uint64_t skip) const
{
   std::uint64_t seen = 0;
   u32 stored = 0;
   auto const record = [&](uptr address) {
      if (seen++ >= skip && stored < count) frames[stored++] = reinterpret_cast<void*>(address);
   };

   uptr returnAddress = pc;
   if (isAtSystemCall(*this)) {
      record(pc);
      returnAddress = linkRegister;
   }

   for (uptr current = frame, bottom = 0; stored < count;) {
      record(callAddressOf(*this, returnAddress));

      uptr next;
      if (current == 0 || current % sizeof(u32) != 0 || current < bottom || !readAt(*this, current, next)) break;
      returnAddress = returnAddressOf(*this, current, next);
      bottom = current;
      current = next;
   }
   return stored;
}

u32 _zorGetCallStack(u32 count, u32 skip, void** frames)
{
   std::fill_n(frames, count, nullptr);

   // The result comes back through a local so that the call cannot become a jump, which would lose this frame.
   u32 stored;
   traceFromHere(frames, count, std::uint64_t{skip} + kOwnFrames, stored);
   return stored;
}
