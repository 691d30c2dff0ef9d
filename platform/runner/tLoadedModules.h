#pragma once

#include <qvzor/types.h>
#include <vx/loader.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

namespace nSim {

/// Ends a run, with one line that says why.
struct tRunError : std::runtime_error {
   using runtime_error::runtime_error;
};

/// Ends the run unless a status that a module gave is the one expected.
void expectStatus(i32 status, i32 expected, std::string const& what);

/// The folder that holds the running program. `qvzors.out` lies in the build's own folder: here for `qvzorhost`, and
/// in the parent of this folder for a program under examples/.
std::filesystem::path programFolder();

/// The kernel modules that a program has loaded on the simulated machine, from its first task. Load `qvzors.out`
/// first, then the drivers, which start as they load. Every failure is a `tRunError`.
class tLoadedModules {
public:
   void load(std::filesystem::path const& file);

   /// A function that one of the modules exports, by its symbol, to be called from a task of the machine.
   template <typename tFunction>
   tFunction* function(char const* name) const
   {
      return reinterpret_cast<tFunction*>(_find(name));
   }

   /// Unloads them, newest first, and checks that the machine is as clean as it was before.
   void unloadAll();

private:
   static void* _find(char const* name);

   std::vector<nVx::tModuleId> _modules;
};

} // namespace nSim
