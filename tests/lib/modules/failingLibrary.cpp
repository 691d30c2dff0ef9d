// Reports a failed start, and then goes on to load one library that is there and one that is not.
#include <qvzor/lib.h>
#include <qvzor/log.h>

namespace {

struct tLibrary {
   tLibrary()
   {
      libSetSSPackageClientLoadStatus(kStatusHardwareFault);
      helper = libLoad({.address = "zorktp://localhost/emptyLibrary"}, nullptr);
      libLoad({.address = "zorktp://localhost/missing"}, nullptr);
   }

   ~tLibrary()
   {
      libUnload(helper, nullptr);
      ssprintf("failing stopped, %s its helper\n", helper ? "with" : "without");
   }

   iLib* helper;
} sLibrary;

} // namespace
