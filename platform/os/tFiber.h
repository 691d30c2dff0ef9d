#pragma once

#include <cstdint>
#include <functional>

#include <ucontext.h>

namespace nSim {

/// A stack and the place at which to go on with it.
class tFiber {
public:
   /// The program's own thread.
   tFiber() = default;

   /// A guarded stack below 4 GiB on which `body` starts. It must end in `leaveFor` and not return.
   tFiber(std::size_t stackSize, std::function<void()> body);

   tFiber(tFiber const&) = delete;
   ~tFiber();

   /// Called on the running fiber. Returns when another switches back to it.
   void switchTo(tFiber& next);

   /// Called on the running fiber, which never runs again.
   [[noreturn]] void leaveFor(tFiber& next);

   /// Whether the address lies where the stack of any fiber does.
   static bool isStackAddress(std::uint32_t address);

private:
   static void _start();
   void _announceSwitch(tFiber& next, void** fakeStack);
   static void _completeSwitch(void* fakeStack);

   std::function<void()> _body;
   std::uint32_t _guardPage = 0;
   void const* _stack = nullptr;
   std::size_t _stackSize = 0;
   ucontext_t _context{};
};

} // namespace nSim
