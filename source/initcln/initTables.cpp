// The module's services, in the order in which they start. They stop in the reverse order.
#include "bus/manager/pibm.h"
#include "initcln/initcln.h"
#include "lib/tLibSocketData.h"
#include "lib/zorlib.h"
#include "msgq/tMsgQWriteFactoryInternal.h"
#include "pimm/pimmsingle.h"
#include "sync/syncBuilders.h"
#include "thread/zorThread.h"
#include "timer/timerInit.h"
#include "util/utilInit.h"

namespace {

constexpr tInitClnEntry kStop{};

constexpr tInitClnEntry service(char const* name, tInitClnEntry::tFunction init, tInitClnEntry::tFunction cleanup)
{
   return {name, init, nullptr, cleanup, nullptr};
}

/// The phase cannot go into the row's arguments: a number made into a pointer is no constant.
template <tBusPhase kPhase>
constexpr tInitClnEntry busService(char const* name)
{
   return service(
      name, [](void*) { return busLoad(reinterpret_cast<void*>(kPhase)); },
      [](void*) { return busUnload(reinterpret_cast<void*>(kPhase)); });
}

tInitClnEntry const sInitClnTablePackage[] = {
   kStop,
   service("guid", tSSGUIDInit, tSSGUIDCleanup),
   service("sysInfo", sysInfoInit, sysInfoCleanup),
   service("timer", timerInit, timerCleanup),
   service("memory", pimmLoad, pimmUnload),
   service("sync", syncInit, syncCleanUp),
   service("thread", tThreadFactoryInternal::init, tThreadFactoryInternal::cleanup),
   service("lib", tLib::init, tLib::cleanup),
   service("socket", tLibSocketData::init, tLibSocketData::cleanup),
   service("msgQ", tMsgQWriteFactoryInternal::init, tMsgQWriteFactoryInternal::cleanup),
   busService<kBusPhasePackage>("bus"),
   busService<kBusPhaseDevices>("busDevice"),
   kStop,
};

tInitClnEntry const sInitClnTable1stProcess[] = {
   kStop,
   busService<kBusPhaseFirstProcess>("bus"),
   kStop,
};

tInitClnEntry const sInitClnTableEveryProcess[] = {
   kStop,
   service("memory", pimmLoadAnotherProcess, pimmUnloadAnotherProcess),
   service("socket", tLibSocketData::dummyCreateSocketPerProcess, tLibSocketData::destroySocketPerProcess),
   service("msgQ", tMsgQWriteFactoryInternal::initProc, tMsgQWriteFactoryInternal::cleanupProc),
   busService<kBusPhaseEveryProcess>("bus"),
   kStop,
};

tInitClnEntry const sInitClnTableEveryThread[] = {kStop, kStop};

} // namespace

tInitClnEntry const* gInitClnTableDirectory[] = {sInitClnTablePackage, sInitClnTable1stProcess,
                                                 sInitClnTableEveryProcess, sInitClnTableEveryThread};
