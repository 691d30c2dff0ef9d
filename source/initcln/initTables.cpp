// The module's services, in the order in which they start. They stop in the reverse order.
#include "initcln/initcln.h"
#include "pimm/pimmsingle.h"
#include "sync/syncBuilders.h"
#include "timer/timerInit.h"
#include "util/utilInit.h"

namespace {

constexpr tInitClnEntry kStop{};

constexpr tInitClnEntry service(char const* name, tInitClnEntry::tFunction init, tInitClnEntry::tFunction cleanup)
{
   return {name, init, nullptr, cleanup, nullptr};
}

tInitClnEntry const sInitClnTablePackage[] = {
   kStop,
   service("guid", tSSGUIDInit, tSSGUIDCleanup),
   //
   service("sysInfo", sysInfoInit, sysInfoCleanup),
   //
   service("timer", timerInit, timerCleanup),
   //
   service("memory", pimmLoad, pimmUnload),
   //
   service("sync", syncInit, syncCleanUp),
   //
   // thread
   //
   // lib
   //
   // socket
   //
   // msgQ
   //
   // bus, busDevice
   kStop,
};

tInitClnEntry const sInitClnTable1stProcess[] = {
   kStop,
   // bus
   kStop,
};

tInitClnEntry const sInitClnTableEveryProcess[] = {
   kStop,
   service("memory", pimmLoadAnotherProcess, pimmUnloadAnotherProcess),
   //
   // socket
   //
   // msgQ
   //
   // bus
   kStop,
};

tInitClnEntry const sInitClnTableEveryThread[] = {kStop, kStop};

} // namespace

tInitClnEntry const* gInitClnTableDirectory[] = {sInitClnTablePackage, sInitClnTable1stProcess,
                                                 sInitClnTableEveryProcess, sInitClnTableEveryThread};
