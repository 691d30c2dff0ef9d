#pragma once

#include "os/machine.h"
#include "os/tTemporaryFolder.h"

#include <string>
#include <string_view>

/// A fresh simulated machine, with an empty "/c/" and a captured console, for the `qvzors.out` that the program is
/// linked with. The module starts out detached, so that hardware and files can be set up first.
class tMachine {
public:
   explicit tMachine(nSim::tMachineSettings settings = {});
   ~tMachine();

   /// Starts the module as loading it does. False if it gave up and aborted.
   bool attach();

   /// Stops the module as unloading it does.
   void detach();

   /// Detaches and replaces the machine, hardware included. The files stay.
   void powerCycle(nSim::tMachineSettings settings = {});

   /// Everything that is left on the machine and every problem that it has seen, a line each.
   std::string audit();

   /// A driver whose start aborted its load stays loaded, as it would in a kernel that must now restart. The machine
   /// keeps it for good, so from then on every audit leaves one loaded module out for it.
   static void strandModule() { ++_sStrandedModules; }

   /// What the memory manager had to clear away when the module was detached. Once taken, it is not in the audit.
   struct tLeaks {
      std::size_t heaps, externalBlocks, blocks;
   };
   tLeaks takeLeaks();

   /// Files are named by their path below "/c/". Writing creates the folders on the way.
   std::filesystem::path pathOf(std::string_view name) const { return _root.path() / name; }
   void writeFile(std::string_view name, std::string_view contents);
   std::string readFile(std::string_view name) const;

private:
   static inline std::size_t _sStrandedModules = 0;

   nSim::tTemporaryFolder _root;
};
