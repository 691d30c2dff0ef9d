// Counts calls in a static, and blocks in both its constructor and its destructor.
#include <qvzor/log.h>
#include <qvzor/thread.h>

int counterModuleCalls = 0;

extern "C" int counterModuleNext() { return ++counterModuleCalls; }

static struct tLifetime {
   tLifetime() { tThreadUtility::sleep(5, nullptr); }

   ~tLifetime()
   {
      tThreadUtility::sleep(5, nullptr);
      ssprintf("instance stops after %d calls\n", counterModuleCalls);
   }
} sLifetime;
