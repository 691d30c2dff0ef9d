/*
 * Drives the simulated machine on which the module runs: it starts and stops the module, replaces
 * the machine under it, and gathers what was left behind. Detaching comes before each reset, and
 * before leaks are taken, because it is the detach that finds them. The constructor also goes
 * through `powerCycle`, so `detach` must cope with a module that was never attached.
 */
#include "support/tMachine.h"

#include "initcln/initcln.h"
#include "pimm/tPIMMmemoryManager.h"

#include <fstream>
#include <iterator>

namespace {

/// How the machine lists a module that is loaded.
constexpr std::string_view kLoadedModule = "a loaded module";

} // namespace

tMachine::tMachine(nSim::tMachineSettings settings) { powerCycle(std::move(settings)); }

tMachine::~tMachine()
{
   detach();
   nSim::resetMachine();
}

bool tMachine::attach() { return !nSim::aborts(processAttach); }

void tMachine::detach() { processDetach(); }

void tMachine::powerCycle(nSim::tMachineSettings settings)
{
   detach();
   // Drops the old machine's leaks, so that they are not charged to the new one.
   takeLeaks();
   settings.root = _root.path();
   nSim::resetMachine(settings);
   nSim::captureConsole(true);
}

std::string tMachine::audit()
{
   std::string findings;
   // Works on a copy, as stranded modules stay for good and each audit must excuse them anew. With
   // one stranded and two listed, one is reported.
   std::size_t stranded = _sStrandedModules;
   for (auto const& lines : {nSim::takeProblems(), nSim::leftovers()}) {
      for (auto const& line : lines) {
         if (line == kLoadedModule && stranded > 0)
            --stranded;
         else
            findings += line + '\n';
      }
   }
   tLeaks const leaks = takeLeaks();
   if (leaks.heaps) findings += std::to_string(leaks.heaps) + " heaps or large blocks never freed\n";
   if (leaks.externalBlocks) findings += std::to_string(leaks.externalBlocks) + " external blocks never unassigned\n";
   if (leaks.blocks) findings += std::to_string(leaks.blocks) + " blocks of the module's heaps never freed\n";
   return findings;
}

tMachine::tLeaks tMachine::takeLeaks()
{
   return {.heaps = std::exchange(tPIMMmemoryManager::_sLeakedHeap, 0),
           .externalBlocks = std::exchange(tPIMMmemoryManager::_sLeakedUserBlock, 0),
           .blocks = std::exchange(tPIMMmemoryManager::_sLeakedBlock, 0)};
}

void tMachine::writeFile(std::string_view name, std::string_view contents)
{
   create_directories(pathOf(name).parent_path());
   // The temporary stream closes at the end of the statement, so the contents are complete on
   // return.
   std::ofstream{pathOf(name), std::ios::binary} << contents;
}

std::string tMachine::readFile(std::string_view name) const
{
   std::ifstream file{pathOf(name), std::ios::binary};
   return {std::istreambuf_iterator<char>{file}, {}};
}
