/*
 * Drives the device tree of a loaded module from outside, as bus software would. The constructor
 * looks up the tree and five of its requests by symbol, and the methods pass calls on to them.
 * Those five are C++ members called through plain function pointers with the tree as first
 * argument, which works because the ABI passes `this` that way. The others go through the tree's
 * own interface or exported functions.
 */
#include "runner/tBusSoftware.h"

#include <qvzor/core/tDeviceTree.h>
#include <qvzor/new.h>

#include <string>
#include <type_traits>

namespace nSim {
namespace {

/// The symbols below spell these signatures, so a change to one of the requests stops the build instead of the run.
template <typename tResult, typename... tArguments>
using tMember = tResult (tDeviceTree::*)(iDevice*, tArguments..., i32*);
static_assert(std::is_same_v<decltype(&tDeviceTree::queryDeviceObjectForStop), tMember<bool>>);
static_assert(std::is_same_v<decltype(&tDeviceTree::cancelDeviceStop), tMember<void>>);
static_assert(std::is_same_v<decltype(&tDeviceTree::queryDeviceObjectForSuspend), tMember<bool, u32>>);
static_assert(std::is_same_v<decltype(&tDeviceTree::suspendDeviceObject), tMember<void, u32>>);
static_assert(std::is_same_v<decltype(&tDeviceTree::restoreDeviceObject), tMember<void>>);

/// The symbol of one of `tDeviceTree`'s requests, which are C++ members: `i32` and `u32` are spelt as `long` and
/// `unsigned long` on the target, and as `int` and `unsigned` on a 64-bit host.
std::string requestSymbol(std::string const& name, bool takesPowerLevel)
{
   // Builds the mangled name, in which each identifier follows its length. `suspendDeviceObject`
   // has 19 letters and a power level, which gives
   // `_ZN11tDeviceTree19suspendDeviceObjectEP7iDevicemPl` where the types are longs and the ending
   // `jPi` where they are ints.
   std::string const i32Code = std::is_same_v<i32, long> ? "l" : "i";
   std::string const u32Code = std::is_same_v<u32, unsigned long> ? "m" : "j";
   return "_ZN11tDeviceTree" + std::to_string(name.size()) + name + "EP7iDevice" + (takesPowerLevel ? u32Code : "") +
          "P" + i32Code;
}

template <typename tFunction>
tFunction* request(tLoadedModules const& modules, std::string const& name, bool takesPowerLevel = false)
{
   // `takesPowerLevel` must agree with the `u32` in `tFunction`. The compiler cannot compare them,
   // since one only shapes the symbol and the other only the call.
   return modules.function<tFunction>(requestSymbol(name, takesPowerLevel).c_str());
}

/// The tree that the module hands out, as its requests take it. Only they may be called through it: the module's other
/// members are not linked.
tDeviceTree* requestee(iDeviceTree* tree) { return static_cast<tDeviceTree*>(tree); }

// Uses the name both as the type and as the symbol, so it suits only functions exported under
// their plain names. It reads `_modules`, which is therefore the first member to be initialized.
#define EXPORTED(name) _modules.function<decltype(name)>(#name)

} // namespace

tBusSoftware::tBusSoftware(tLoadedModules const& modules)
   : _modules{modules}, _tree{EXPORTED(iDeviceTree_getDeviceTree)()},
     _queryStop{request<bool(tDeviceTree*, iDevice*, i32*)>(modules, "queryDeviceObjectForStop")},
     _cancelStop{request<void(tDeviceTree*, iDevice*, i32*)>(modules, "cancelDeviceStop")},
     _querySuspend{request<bool(tDeviceTree*, iDevice*, u32, i32*)>(modules, "queryDeviceObjectForSuspend", true)},
     _suspend{request<void(tDeviceTree*, iDevice*, u32, i32*)>(modules, "suspendDeviceObject", true)},
     _restore{request<void(tDeviceTree*, iDevice*, i32*)>(modules, "restoreDeviceObject")}
{
   if (!_tree) throw tRunError{"the module has no device tree"};
}

// Searches by example: a scratch device gets the bus type and the address, and all descendants are
// compared with it. The scratch device and the list belong to this method, and both are released
// before the last throw.
iDevice* tBusSoftware::deviceAt(tPciAddress address) const
{
   i32 status = 0;
   iDevice* pattern = _tree->newDeviceObject();
   if (!pattern) throw tRunError{"the module has no memory for a search"};
   pattern->set(kDevBusType, kBusTypePCI, &status);
   pattern->set(kDevBusNumber, u32(address.bus), &status);
   pattern->set(kDevSocketNumber, u32(address.device), &status);
   pattern->set(kDevFunctionNumber, u32(address.function), &status);
   tDeviceList* const found =
      EXPORTED(iDeviceTree_findDeviceObjects)(_tree, iDeviceTree::kFindDescendants, pattern, nullptr, &status);
   _tree->deleteDeviceObject(pattern);

   // Copied out before the list is deleted. Several matches count as none, since the address would
   // not tell which device is meant.
   iDevice* const device = found && found->count == 1 ? found->entries()[0] : nullptr;
   EXPORTED(memDelete)(found);
   if (!device) throw tRunError{"the device tree has no such PCI function"};
   return device;
}

void tBusSoftware::remove(iDevice* device, i32* status) const { _tree->removeDeviceObject(device, status); }
void tBusSoftware::insert(iDevice* device, i32* status) const { _tree->insertDeviceObject(device, nullptr, status); }

// The device leaves the tree while its function is still on the bus, so drivers can reach the
// hardware as they let go of it. When the address has no device, `deviceAt` throws before anything
// has changed.
void tBusSoftware::pull(tPciAddress address) const
{
   i32 status = 0;
   iDevice* device = deviceAt(address);
   remove(device, &status);
   _tree->deleteDeviceObject(device);
   pciBus().remove(address);
   if (status < 0) throw tRunError{"the module refused to remove the board: status " + std::to_string(status)};
}

bool tBusSoftware::queryStop(iDevice* device, i32* status) const
{
   return _queryStop(requestee(_tree), device, status);
}
void tBusSoftware::cancelStop(iDevice* device, i32* status) const { _cancelStop(requestee(_tree), device, status); }

bool tBusSoftware::querySuspend(iDevice* device, u32 powerLevel, i32* status) const
{
   return _querySuspend(requestee(_tree), device, powerLevel, status);
}

void tBusSoftware::suspend(iDevice* device, u32 powerLevel, i32* status) const
{
   _suspend(requestee(_tree), device, powerLevel, status);
}

void tBusSoftware::restore(iDevice* device, i32* status) const { _restore(requestee(_tree), device, status); }

} // namespace nSim
