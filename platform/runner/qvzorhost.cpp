// Boots the simulated machine, loads qvzors.out and some drivers, and unloads them again.
#include "hardware/pciDump.h"
#include "os/machine.h"
#include "os/tTemporaryFolder.h"
#include "runner/tCommandLine.h"
#include "runner/tLoadedModules.h"

#include <qvzor/deviceTree.h>

#include <fstream>
#include <iostream>

using namespace nSim;
namespace fs = std::filesystem;

namespace {

// `--root` and `--seed` are read by `readMachineOption`, not in this file, so their lines here
// must be kept in step with it.
constexpr char kUsage[] = R"(Usage: qvzorhost [--root DIR] [--pci FILE] [--seed N] [--tree] [MODULE.out ...]

Boots a simulated machine, loads qvzors.out and then each driver module, and unloads them in reverse.
Fails if a module does not start or anything is left afterwards.

  --root DIR   the folder behind /c/ (default: a fresh temporary one)
  --pci FILE   build the PCI bus from the output of lspci -x, -xxx or -xxxx
  --seed N     other than 0, shuffle tasks and interrupts, the same way for the same N
  --tree       print the device tree once everything is loaded
  --help       print this text
)";

struct tOptions {
   tMachineSettings machine;
   fs::path pciDump;
   std::vector<fs::path> drivers;
   bool tree = false;
   bool help = false;
};

// The options known here are compared first, anything else with a leading dash goes to the
// machine's options, and what remains is a driver module. Drivers keep the order of the command
// line, which is the order of loading.
tOptions parseOptions(tCommandLine& commandLine)
{
   tOptions options;
   while (commandLine.next()) {
      std::string const& option = commandLine.option();
      if (option == "--pci")
         options.pciDump = commandLine.value();
      else if (option == "--tree")
         options.tree = true;
      else if (option == "--help")
         options.help = true;
      else if (option.starts_with('-'))
         commandLine.readMachineOption(options.machine);
      else
         options.drivers.emplace_back(option);
   }
   return options;
}

void buildPciBus(fs::path const& file)
{
   std::ifstream dump{file};
   if (!dump) throw tRunError{file.string() + ": cannot open the file"};
   if (auto const error = addFunctionsFromDump(dump)) {
      // Reads as file, line and reason, like a compiler's message.
      throw tRunError{file.string() + ":" + std::to_string(error->line) + ": " + error->reason};
   }
}

void printTree(tLoadedModules const& modules)
{
   auto* const tree = modules.function<decltype(iDeviceTree_getDeviceTree)>("iDeviceTree_getDeviceTree")();
   auto* const toString = modules.function<decltype(iDeviceTree_toString)>("iDeviceTree_toString");

   i32 status = 0;
   u32 size = 0;
   // The first call has no buffer and only learns the size; the second fills a string of that
   // size.
   toString(tree, nullptr, &size, &status);
   std::string text(size, '\0');
   toString(tree, text.data(), &size, &status);
   if (status < 0) throw tRunError{"the device tree cannot be printed: status " + std::to_string(status)};
   // Through `c_str`, so that printing stops at the terminator and no trailing zero bytes are
   // written.
   std::cout << text.c_str() << std::flush;
}

void run(tCommandLine commandLine)
{
   tOptions options = parseOptions(commandLine);
   if (options.help) return void(std::cout << kUsage);

   // Declared before `modules`, and so destroyed after it: the folder outlasts the loaded modules,
   // also when an exception ends the run.
   std::optional<tTemporaryFolder> temporaryRoot;
   // A reference into the options, so the temporary path set here is the one that `resetMachine`
   // receives.
   fs::path& root = options.machine.root;
   if (root.empty()) root = temporaryRoot.emplace().path();
   if (!is_directory(root)) throw tRunError{root.string() + ": no such folder"};

   resetMachine(options.machine);
   // After the reset and before the first module, so that the modules find the functions already
   // on the bus when they start.
   if (!options.pciDump.empty()) buildPciBus(options.pciDump);

   tLoadedModules modules;
   modules.load(programFolder() / "qvzors.out");
   for (auto const& driver : options.drivers) modules.load(driver);
   // Calls into the loaded module, so it has to come before the unloading.
   if (options.tree) printTree(modules);
   modules.unloadAll();
}

} // namespace

int main(int argc, char** argv) { return runProgram(argc, argv, run); }
