#include "initcln/environment.h"

#include <vx/result.h>

char const* const gInitClnEnvironmentString = "VxWorks";

void abortStartUp() { nVx::abort(); }
