/*
 * Implements binary, counting and mutex semaphores for the simulated kernel. A task that cannot
 * take one queues itself on the record and blocks in `waitFor`; a later give passes the semaphore
 * straight to one waiter, so the woken task already has it and takes nothing more. The owner of a
 * mutex feeds priority inheritance, which is worked out again whenever a waiter arrives or leaves
 * or a waited-for mutex changes hands. An id is the address of a record, so records must not move,
 * and each call checks `exists` before it uses one.
 */
#include "os/kernel.h"

#include <algorithm>
#include <deque>

using namespace nSim;

struct nVx::tSemaphore {
   bool exists = false;
   int type = kSemTypeBinary;
   int options = 0;

   /// For a mutex, how many times its owner has taken it.
   std::uint32_t count = 0;
   // 0 while no task owns it, and at all times for a semaphore that is not a mutex.
   tTaskId owner = 0;
   std::vector<tTask*> waiters{}; ///< In the order of their arrival.

   std::string name{};
   // Raised by `semOpen` alone, so it stays 0 for a semaphore from the other create calls, and
   // `semClose` refuses those.
   int openCount = 0;
   bool deleteOnLastClose = false;
};

using namespace nVx;

namespace {

/// Records are never freed, and reused only late, so that the use of a deleted semaphore is seen and is harmless.
constexpr std::size_t kDeletedBeforeReuse = 256;
// A deque, because `emplace_back` leaves the addresses of its elements valid, and those addresses
// are the ids that callers hold.
std::deque<tSemaphore> sSemaphores;
std::deque<tSemaphore*> sDeleted;

tSemaphore* create(int type, int options, int initialCount)
{
   tSemaphore* semaphore;
   // With 256 records in the queue a new one is still made; from the 257th on, the one deleted
   // longest ago is taken again.
   if (sDeleted.size() > kDeletedBeforeReuse) {
      semaphore = sDeleted.front();
      sDeleted.pop_front();
   } else {
      semaphore = &sSemaphores.emplace_back();
   }
   *semaphore = {.exists = true, .type = type, .options = options};
   // A binary semaphore starts at 0 or 1 whatever number was passed. A mutex keeps the count 0,
   // which goes with having no owner.
   if (type != kSemTypeMutex) semaphore->count = type == kSemTypeBinary ? initialCount != kSemEmpty : initialCount;
   return semaphore;
}

bool mayCreate(int initialCount)
{
   if (!fails(kSemCreate) && !refusedInInterrupt("creating a semaphore") && initialCount >= 0) return true;
   failWith(kErrnoInvalidOperation);
   return false;
}

bool exists(tSemaphore const* semaphore) { return semaphore && semaphore->exists; }

// Null and deleted semaphores end in the same error number, but only a deleted one is reported as
// a problem.
[[gnu::cold]] int refuseMissing(tSemaphore const* semaphore)
{
   if (semaphore) reportProblem("a semaphore was used after it had been deleted");
   return failWith(kErrnoInvalidObject);
}

// There must be a waiter. A lower number is more urgent, and `min_element` returns the first of
// equals, so ties go by arrival: with priorities 100, 50, 50 in the queue, the second task is
// chosen.
tTask& nextWaiter(tSemaphore const& semaphore)
{
   if (!(semaphore.options & kSemQueueByPriority)) return *semaphore.waiters.front();
   return **std::ranges::min_element(semaphore.waiters, {}, &tTask::priority);
}

// Ends because waking a task takes it out of `waiters`, through `stopWaitingForSemaphore`.
void wakeAll(tSemaphore& semaphore, int error)
{
   while (!semaphore.waiters.empty()) wake(nextWaiter(semaphore), error);
}

// `mutexesHeld` counts mutexes, not takes: a nested take raises only `count`, so each call here
// must be matched by one decrement, in `clearOwner` or `semDelete`.
void setOwner(tSemaphore& mutex, tTask& task)
{
   mutex.owner = task.id;
   mutex.count = 1;
   ++task.mutexesHeld;
}

void clearOwner(tSemaphore& mutex, tTask& task)
{
   mutex.owner = 0;
   mutex.count = 0;
   --task.mutexesHeld;
}

// Also null when the owning task no longer exists, so callers test the result even where `owner`
// is set.
tTask* ownerOf(tSemaphore const& semaphore) { return semaphore.owner ? findTask(semaphore.owner) : nullptr; }

[[gnu::noinline]] int waitFor(tSemaphore& semaphore, int ticks)
{
   if (ticks == kTicksNoWait) return failWith(kErrnoUnavailable);

   // Must be set before the owner's priority is worked out, since `inheritPriority` finds the
   // waiters by this field.
   gProcessor.current->awaitedSemaphore = &semaphore;
   semaphore.waiters.push_back(gProcessor.current);
   if (tTask* const owner = ownerOf(semaphore)) inheritPriority(*owner);

   // Negative ticks mean no deadline. The result is 0 after a give or a flush, and otherwise the
   // reason why the wait ended, such as `kErrnoDeleted`.
   int const error = block("a semaphore", ticks < 0 ? std::nullopt : std::optional{afterTicks(ticks)});
   return error ? failWith(error) : kOk;
}

// Leaves `count` at 0 for a binary or counting semaphore: the unit goes to the waiter without ever
// being free, so no other task can take it before the waiter runs.
[[gnu::noinline]] void handOver(tSemaphore& semaphore)
{
   tTask& waiter = nextWaiter(semaphore);
   bool const isMutex = semaphore.type == kSemTypeMutex;
   // Before `wake`, so that the priority worked out as the waiter leaves the queue is that of the
   // new owner, with the remaining waiters counted in.
   if (isMutex) setOwner(semaphore, waiter);
   wake(waiter);
   // The caller no longer owns the mutex and drops whatever priority it had inherited through it.
   if (isMutex) inheritPriority(*gProcessor.current);
}

int giveMutex(tSemaphore& mutex)
{
   tTask& task = *gProcessor.current;
   if (gProcessor.inInterrupt && refusedInInterrupt("giving a mutex")) return failWith(kErrnoInvalidOperation);
   if (mutex.owner != task.id) return failWith(kErrnoInvalidOperation);
   // Taken three times, a mutex is let go by the third give; the first two only count down.
   if (--mutex.count > 0) return kOk;

   clearOwner(mutex, task);
   if (!mutex.waiters.empty()) handOver(mutex);
   switchPoint();
   return kOk;
}

[[gnu::noinline]] int take(tSemaphoreId semaphore, int ticks)
{
   if (fails(kSemTake) || (gProcessor.inInterrupt && refusedInInterrupt("semTake"))) {
      return failWith(kErrnoInvalidOperation);
   }
   if (!exists(semaphore)) return refuseMissing(semaphore);

   if (semaphore->type != kSemTypeMutex) {
      // No decrement follows the wait, because the giver has already passed the unit on.
      if (semaphore->count == 0) return waitFor(*semaphore, ticks);
      --semaphore->count;
   } else if (semaphore->owner == 0) {
      setOwner(*semaphore, *gProcessor.current);
   } else {
      if (semaphore->owner != gProcessor.current->id) return waitFor(*semaphore, ticks);
      ++semaphore->count;
   }
   return kOk;
}

[[gnu::noinline]] int give(tSemaphoreId semaphore)
{
   if (fails(kSemGive)) return failWith(kErrnoInvalidOperation);
   if (!exists(semaphore)) return refuseMissing(semaphore);
   if (semaphore->type == kSemTypeMutex) return giveMutex(*semaphore);

   if (!semaphore->waiters.empty()) {
      handOver(*semaphore);
   } else {
      // Giving a binary semaphore twice still lets only one take through, while a counting one
      // remembers both.
      semaphore->count = semaphore->type == kSemTypeBinary ? 1 : semaphore->count + 1;
   }
   switchPoint();
   return kOk;
}

/// True for a task's call on a mutex while no switch, interrupt or failure is due.
bool isUneventful(tCall call, tSemaphore const* semaphore)
{
   return !gProcessor.attention && !gProcessor.inInterrupt && !(gFailures.plannedCalls & call) && exists(semaphore) &&
          semaphore->type == kSemTypeMutex;
}

} // namespace

namespace nVx {

tSemaphoreId semBCreate(int options, int initialState)
{
   return mayCreate(initialState) ? create(kSemTypeBinary, options, initialState) : nullptr;
}

tSemaphoreId semCCreate(int options, int initialCount)
{
   return mayCreate(initialCount) ? create(kSemTypeCounting, options, initialCount) : nullptr;
}

tSemaphoreId semMCreate(int options) { return mayCreate(0) ? create(kSemTypeMutex, options, 0) : nullptr; }

tSemaphoreId semOpen(char const* name, int type, int initialState, int options, int mode, void*)
{
   if (!mayCreate(initialState) || !name) return nullptr;

   // Deleted records stay in the deque and may still carry their name, hence the test of `exists`.
   auto const named = std::ranges::find_if(sSemaphores, [&](tSemaphore const& semaphore) {
      return semaphore.exists && !semaphore.name.empty() && semaphore.name == name;
   });
   tSemaphore* semaphore = named == sSemaphores.end() ? nullptr : &*named;
   // An open semaphore keeps the type, options and count it was created with; those arguments
   // matter only when a new one is made.
   if (!semaphore) {
      if (!(mode & kSemOpenCreate)) return nullptr;
      semaphore = create(type, options, initialState);
      semaphore->name = name;
      semaphore->deleteOnLastClose = mode & kSemOpenDeleteOnLastClose;
   }
   ++semaphore->openCount;
   return semaphore;
}

// Every heap operation takes and gives a mutex that nobody else wants, so that case comes first and calls nothing.

int semTake(tSemaphoreId semaphore, int ticks)
{
   // `isUneventful` comes first because it also tests the pointer that `owner` is then read
   // through.
   if (!isUneventful(kSemTake, semaphore) || semaphore->owner != 0) [[unlikely]]
      return take(semaphore, ticks);

   countCall(kSemTake);
   setOwner(*semaphore, *gProcessor.current);
   return kOk;
}

int semGive(tSemaphoreId semaphore)
{
   tTask& task = *gProcessor.current;
   // A nested give has a count above 1 and takes the slow path. With the last hold and no waiters,
   // nobody can have lent the task a priority through this mutex, so none needs working out.
   bool const letsGo = isUneventful(kSemGive, semaphore) && semaphore->owner == task.id && semaphore->count == 1;
   if (!letsGo || !semaphore->waiters.empty()) [[unlikely]]
      return give(semaphore);

   countCall(kSemGive);
   clearOwner(*semaphore, task);
   return kOk;
}

int semFlush(tSemaphoreId semaphore)
{
   switchPoint();
   if (!exists(semaphore)) return refuseMissing(semaphore);
   // A flush wakes tasks with success but gives them nothing, and a task woken that way from a
   // mutex would believe it owned it.
   if (semaphore->type == kSemTypeMutex) return failWith(kErrnoInvalidOperation);

   wakeAll(*semaphore, 0);
   switchPoint();
   return kOk;
}

int semDelete(tSemaphoreId semaphore)
{
   switchPoint();
   if (refusedInInterrupt("semDelete")) return failWith(kErrnoInvalidOperation);
   if (!exists(semaphore)) return refuseMissing(semaphore);

   // While the owner is still recorded, so that each waiter that leaves also takes back the
   // priority it lent.
   wakeAll(*semaphore, kErrnoDeleted);
   if (tTask* const owner = ownerOf(*semaphore)) --owner->mutexesHeld;
   semaphore->exists = false;
   sDeleted.push_back(semaphore);
   switchPoint();
   return kOk;
}

int semClose(tSemaphoreId semaphore)
{
   switchPoint();
   if (!exists(semaphore)) return refuseMissing(semaphore);
   if (semaphore->openCount == 0) return failWith(kErrnoInvalidOperation);
   if (--semaphore->openCount > 0 || !semaphore->deleteOnLastClose) return kOk;

   // Before `semDelete`, which may switch tasks at its start: another task's `semOpen` must not
   // find this semaphore by name and then lose it.
   semaphore->name.clear();
   return semDelete(semaphore);
}

} // namespace nVx

namespace nSim {

// Works the priority out from scratch, so it serves to raise and to lower. A task of priority 200
// whose inversion-safe mutex is awaited at 50 gets 50, and 200 again when that waiter leaves. If
// the task itself waits for a mutex, the change passes on to that one's owner, and so on until a
// priority stays the same.
void inheritPriority(tTask& task)
{
   int priority = task.ownPriority;
   for (auto const& other : allTasks()) {
      tSemaphore const* const awaited = other->awaitedSemaphore;
      if (awaited && awaited->owner == task.id && (awaited->options & kSemInversionSafe)) {
         priority = std::min(priority, other->priority);
      }
   }
   if (priority == task.priority) return;

   setEffectivePriority(task, priority);
   if (tTask* const next = task.awaitedSemaphore ? ownerOf(*task.awaitedSemaphore) : nullptr) inheritPriority(*next);
}

void stopWaitingForSemaphore(tTask& task)
{
   // The task must be waiting. Its field is cleared first, or `inheritPriority` would still count
   // it as a waiter.
   tSemaphore& semaphore = *std::exchange(task.awaitedSemaphore, nullptr);
   std::erase(semaphore.waiters, &task);
   if (tTask* const owner = ownerOf(semaphore)) inheritPriority(*owner);
}

std::string describe(tSemaphore const& semaphore)
{
   // Indexed by the type, so the order must match the values of the `kSemType` constants.
   constexpr char const* kTypeNames[] = {"a binary semaphore", "a mutex", "a counting semaphore"};
   std::string text = kTypeNames[semaphore.type];
   if (!semaphore.name.empty()) text += " named " + semaphore.name;
   if (tTask const* const owner = ownerOf(semaphore)) text += " held by " + owner->name;
   return text;
}

void listSemaphores(tLines& lines)
{
   for (tSemaphore const& semaphore : sSemaphores) {
      if (semaphore.exists) lines.push_back(describe(semaphore));
   }
}

// Ends the life of every record, so no id from before may be used afterwards. `sDeleted` points
// into `sSemaphores` and has to go with it.
void resetSemaphores()
{
   sSemaphores.clear();
   sDeleted.clear();
}

} // namespace nSim
