// How the example drivers start as their modules load.
#pragma once

#include <qvzor/lib.h>
#include <qvzor/status.h>

/// Runs `start`, and when it fails, `stop` and then the report of the failure. The report may end the load on the
/// spot, and no destructor runs then, so the driver must have given back all it took.
inline void startDriver(auto const& start, auto const& stop)
{
   tStatus status;
   start(status);
   if (status.succeeded()) return;

   stop();
   libSetSSPackageClientLoadStatus(status.code());
}
