// Reports a warning, and then does without a library whose start fails.
#include <qvzor/lib.h>

namespace {

struct tLibrary {
   tLibrary()
   {
      libSetSSPackageClientLoadStatus(kWarningHardwareFault);
      libLoad({.address = "zorktp://localhost/failingLibrary"}, nullptr);
   }
} sLibrary;

} // namespace
