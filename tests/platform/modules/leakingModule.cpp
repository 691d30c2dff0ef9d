// Opens a mutex and never closes it.
#include <qvzor/sync.h>

iSync* const leakedMutex = syncOpen({.species = iSync::kMutex}, nullptr);
