#include <qvzor/log.h>
#include <qvzor/status.h>

#include <vx/console.h>
#include <vx/interrupts.h>
#include <vx/tasks.h>

void _ssConsolePrint(char const* text)
{
   if (nVx::intContext() || nVx::taskTcb(nVx::taskIdSelf())->consoleSilenced) return;
   nVx::printf("%s", text);
}

i32 _zorPrintToLog(i32, char const* line)
{
   ssprintf("%s", line);
   return kStatusSuccess;
}

void ssHalt()
{
   // Sleeping rather than spinning keeps the task's stack for a debugger and lets the rest of the system run.
   for (;;) nVx::taskDelay(INT32_MAX);
}

void _ssDebugPrintRawStack() {}
