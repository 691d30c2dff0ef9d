// Reports a failed start, which outside a library load aborts.
#include <qvzor/lib.h>
#include <qvzor/status.h>

static struct tFailingStart {
   tFailingStart() { libSetSSPackageClientLoadStatus(kStatusNotPossible); }
} sFailingStart;
