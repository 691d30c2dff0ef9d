#include "os/tBackgroundTask.h"
#include "support/tModuleTest.h"
#include "util/tBackTrace.h"

#include <qvzor/backTrace.h>

#include <gmock/gmock.h>

using namespace testing;

namespace {

using BackTrace = tModuleTest;

/// Three nested calls, of which the innermost takes the trace. Each notes where it was called from.
struct tChain {
   [[gnu::noipa]] void descend(std::size_t depth, u32 skip)
   {
      calls[depth] = static_cast<char*>(__builtin_return_address(0)) - 4;
      if (depth == 2) descend(1, skip);
      if (depth == 1) descend(0, skip);
      if (depth == 0) stored = _zorGetCallStack(u32(frames.size()), skip, frames.data());
   }

   std::vector<void*> frames;
   void* calls[3] = {};
   u32 stored = 0;
};

TEST_F(BackTrace, NamesTheCallersInnermostFirst)
{
   tChain chain{std::vector<void*>(3)};
   chain.descend(2, 0);
   EXPECT_EQ(chain.stored, 3u);
   EXPECT_THAT(chain.frames, ElementsAreArray(chain.calls));

   chain.frames.resize(1);
   chain.descend(2, 2);
   EXPECT_THAT(chain.frames, ElementsAre(chain.calls[2]));

   EXPECT_EQ(_zorGetCallStack(0, 0, nullptr), 0u);
   chain.descend(2, 0xFFFFFFFF);
   EXPECT_EQ(chain.stored, 0u);
}

TEST_F(BackTrace, StopsAtTheEndOfATasksStackAndZeroesTheRest)
{
   tChain chain{std::vector<void*>(64, this)};
   nSim::tBackgroundTask{[&] { chain.descend(2, 0); }}.join();

   ASSERT_THAT(chain.stored, AllOf(Gt(3u), Lt(64u)));
   EXPECT_THAT(std::vector(chain.frames.begin() + chain.stored, chain.frames.end()), Each(nullptr));
}

TEST_F(BackTrace, EndsAtABrokenChainWithoutFaulting)
{
   u32 const code[4] = {};
   uptr stack[3][2] = {};
   for (auto& frame : stack) frame[1] = uptr(&code[3]);
   stack[1][0] = uptr(stack[2]);
   tBackTrace const trace{MoreBTReadBytesMach, uptr(&code[3]), 0, uptr(stack[1])};

   for (uptr broken : {uptr{0}, uptr{0x10}, uptr(stack[0]), uptr(stack[2]) + 1}) {
      stack[2][0] = broken;
      void* frames[8] = {};
      EXPECT_EQ(trace.walk(frames, 8, 0), 3u) << broken;
      EXPECT_EQ(frames[1], &code[2]);
#ifdef __powerpc__
      if (broken == 0) {
         EXPECT_EQ(uptr(frames[2]), 0xFFFFFFFF);
      }
#endif
   }
}

/// A system call leaves no frame of its own: the walk names the call itself and goes on from the link register.
TEST_F(BackTrace, ASystemCallIsAFrameOfItsOwn)
{
   constexpr u32 kSystemCall = 0x44000002;
   for (u32 distance : {0, 1, 2, 3}) {
      u32 code[6] = {};
      code[3 - distance] = kSystemCall;
      uptr stack[2][2] = {};
      for (auto& frame : stack) frame[1] = uptr(&code[5]);
      stack[0][0] = 0x10;
      tBackTrace const trace{MoreBTReadBytesMach, uptr(&code[3]), uptr(&code[2]), uptr(stack[0])};

      void* frames[8] = {};
      u32 const stored = trace.walk(frames, 8, 0);
      if (distance < 3) {
         EXPECT_EQ(stored, 3u) << distance;
         EXPECT_EQ(frames[0], &code[3]) << distance;
         EXPECT_EQ(frames[1], &code[1]) << distance;
      } else {
         EXPECT_EQ(stored, 2u);
         EXPECT_EQ(frames[0], &code[2]);
      }
   }
}

} // namespace
