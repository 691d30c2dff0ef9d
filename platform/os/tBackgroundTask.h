#pragma once

#include "os/machine.h"

#include <vx/tasks.h>

namespace nSim {

/// A task of the simulated machine that runs a function. Destroying it waits for the function to return.
class tBackgroundTask {
public:
   /// A task more urgent than its creator runs at once; any other when the creator blocks, as in `settle`.
   explicit tBackgroundTask(std::function<void()> body, int priority = kFirstTaskPriority);
   tBackgroundTask(tBackgroundTask const&) = delete;
   ~tBackgroundTask() { join(); }

   nVx::tTaskId id() const { return _id; }
   bool done() const;
   void join();

private:
   nVx::tTaskId _id;
};

} // namespace nSim
