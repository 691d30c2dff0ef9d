/*
 * Times an acquire and release of the module's mutex against a lock and unlock of a pthread mutex
 * that is recursive and inherits priority. One thread does all the locking, so neither side ever
 * waits. The limit of 1.0 lets the module cost no more than pthread.
 */
#include "support/tMachine.h"
#include "sync/tOpenSync.h"
#include "tFigure.h"

#include <pthread.h>

namespace {

void lockModuleMutex(benchmark::State& state)
{
   tMachine machine;
   if (!machine.attach()) return state.SkipWithError("the module did not start");

   i32 status = kStatusSuccess;
   // Declared after the machine, and so closed before the machine is destroyed.
   tOpenSync const mutex{{.species = iSync::kMutex}, &status};
   for (auto _ : state) {
      mutex->acquire(kWaitForever, &status);
      mutex->release(&status);
   }
   if (status != kStatusSuccess) state.SkipWithError("the mutex failed");
}

void lockPthreadMutex(benchmark::State& state)
{
   pthread_mutexattr_t attributes;
   pthread_mutexattr_init(&attributes);
   pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
   pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT);
   pthread_mutex_t mutex;
   if (pthread_mutex_init(&mutex, &attributes) != 0) return state.SkipWithError("no priority-inheriting mutex");

   for (auto _ : state) {
      pthread_mutex_lock(&mutex);
      pthread_mutex_unlock(&mutex);
   }
   pthread_mutex_destroy(&mutex);
   pthread_mutexattr_destroy(&attributes);
}

tFigure const sMutex{"sync.mutex", 1.0, lockModuleMutex, lockPthreadMutex};

} // namespace
