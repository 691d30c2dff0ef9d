#include "os/tFiber.h"

#include "os/kernel.h"
#include "os/tAddressRange.h"

#include <pthread.h>
#include <sanitizer/asan_interface.h>
#include <sys/mman.h>

namespace nSim {
namespace {

constexpr std::uint32_t kRoomForStacks = 256 << 20;

/// The host's frames are larger than the target's, and the stand-in and the tests run on these stacks too.
constexpr std::uint32_t kExtraStack = 256 << 10;

/// Never destroyed: tasks may outlive every static.
tAddressRange& stacks()
{
   static auto* const range = new tAddressRange{kRoomForStacks};
   return *range;
}

tFiber* sLeaving = nullptr;
tFiber* sEntering = nullptr;

} // namespace

tFiber::tFiber(std::size_t stackSize, std::function<void()> body) : _body{std::move(body)}
{
   _stackSize = roundUp(stackSize + kExtraStack, kPageSize);
   _guardPage = stacks().take(kPageSize + _stackSize, kPageSize);
   if (!_guardPage) stopRun("there is no room for another task's stack");
   mprotect(pointerTo(_guardPage), kPageSize, PROT_NONE);
   _stack = pointerTo(_guardPage + kPageSize);

   getcontext(&_context);
   _context.uc_stack.ss_sp = pointerTo(_guardPage + kPageSize);
   _context.uc_stack.ss_size = _stackSize;
   makecontext(&_context, _start, 0);
}

tFiber::~tFiber()
{
   if (!_guardPage) return;
   ASAN_UNPOISON_MEMORY_REGION(_stack, _stackSize);
   mprotect(pointerTo(_guardPage), kPageSize, PROT_READ | PROT_WRITE);
   stacks().giveBack(_guardPage, kPageSize + _stackSize);
}

bool tFiber::isStackAddress(std::uint32_t address)
{
   static auto const ofThread = [] {
      void* base = nullptr;
      std::size_t size = 0;
      if (pthread_attr_t attributes; pthread_getattr_np(pthread_self(), &attributes) == 0) {
         pthread_attr_getstack(&attributes, &base, &size);
         pthread_attr_destroy(&attributes);
      }
      return std::pair{reinterpret_cast<std::uintptr_t>(base), size};
   }();
   return stacks().contains(address) || address - ofThread.first < ofThread.second;
}

void tFiber::switchTo(tFiber& next)
{
   void* fakeStack = nullptr;
   _announceSwitch(next, &fakeStack);
#ifdef QVZOR_CHECKED
   // The sanitizer's own swapcontext prints a warning and wipes what it knows of the stack.
   bool volatile resumed = false;
   getcontext(&_context);
   if (!resumed) {
      resumed = true;
      setcontext(&next._context);
   }
#else
   swapcontext(&_context, &next._context);
#endif
   _completeSwitch(fakeStack);
}

void tFiber::leaveFor(tFiber& next)
{
   _announceSwitch(next, nullptr);
   setcontext(&next._context);
   stopRun("the host cannot switch stacks");
}

void tFiber::_start()
{
   _completeSwitch(nullptr);
   sEntering->_body();
}

void tFiber::_announceSwitch(tFiber& next, [[maybe_unused]] void** fakeStack)
{
   sLeaving = this;
   sEntering = &next;
#ifdef QVZOR_CHECKED
   __sanitizer_start_switch_fiber(fakeStack, next._stack, next._stackSize);
#endif
}

void tFiber::_completeSwitch([[maybe_unused]] void* fakeStack)
{
#ifdef QVZOR_CHECKED
   // This is also how the bounds of the program's own stack become known.
   __sanitizer_finish_switch_fiber(fakeStack, &sLeaving->_stack, &sLeaving->_stackSize);
#endif
}

} // namespace nSim
