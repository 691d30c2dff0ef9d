/*
 * Loads module files through the machine's loader and keeps their ids in load order, so that
 * `unloadAll` can take them from the back. Once the last is gone, it asks the machine for problems
 * and leftovers, and either kind ends the run. Symbols are looked up in the system's shared table,
 * not per module.
 */
#include "runner/tLoadedModules.h"

#include "os/machine.h"

#include <vx/files.h>

namespace nSim {
namespace {

void refuseIfAny(std::vector<std::string> const& findings, std::string const& heading)
{
   if (findings.empty()) return;
   // Three findings give the first one and ", and 2 more".
   std::string const others = findings.size() > 1 ? ", and " + std::to_string(findings.size() - 1) + " more" : "";
   throw tRunError{heading + findings.front() + others};
}

} // namespace

void expectStatus(i32 status, i32 expected, std::string const& what)
{
   if (status != expected) throw tRunError{what + " ended with status " + std::to_string(status)};
}

std::filesystem::path programFolder() { return std::filesystem::read_symlink("/proc/self/exe").parent_path(); }

void tLoadedModules::load(std::filesystem::path const& file)
{
   int const descriptor = nVx::open(file.c_str(), nVx::kOpenReadOnly, 0);
   if (descriptor == nVx::kError) throw tRunError{file.string() + ": cannot open the file"};

   nVx::tModuleId module = nullptr;
   bool const aborted = aborts([&] { module = nVx::loadModule(descriptor, nVx::kLoadGlobalSymbols); });
   // Closed before the outcome is checked, so a failed load leaves no open descriptor.
   nVx::close(descriptor);
   if (!module) throw tRunError{file.string() + ": " + (aborted ? "the module failed to start" : loaderError())};
   _modules.push_back(module);
}

void tLoadedModules::unloadAll()
{
   for (; !_modules.empty(); _modules.pop_back()) {
      // The id is dropped after its unload succeeds; if this throws, the module is still listed.
      if (nVx::unldByModuleId(_modules.back(), 0) != nVx::kOk) throw tRunError{"a module could not be unloaded"};
   }
   refuseIfAny(takeProblems(), "the machine saw a problem: ");
   refuseIfAny(leftovers(), "left after the unload: ");
}

void* tLoadedModules::_find(char const* name)
{
   void* address = nullptr;
   nVx::tSymbolType type;
   nVx::symFindByNameAndType(nVx::sysSymTbl, name, &address, &type, nVx::kSymbolCode, nVx::kSymbolCode);
   if (!address) throw tRunError{std::string{"no module exports "} + name};
   return address;
}

} // namespace nSim
