// The input is an INF file. Whatever it holds, the module loads, and the file beside it still describes its board.
#include "fuzzTarget.h"
#include "hardware/tPciBus.h"
#include "support/dmaBoards.h"

namespace {

constexpr nSim::tPciAddress kBoards[] = {{0, 3, 0}, {0, 4, 0}, {0, 5, 0}}, kBystander{0, 6, 0};

/// It has the whole hardware ID and is read first, so no other file can take its board.
constexpr char kSoundFile[] = "[Manufacturer]\nMaker = Models\n[Models]\n"
                              "Bystander = Install, PCI\\VEN_4321&DEV_8765&SUBSYS_00000000\n[Install]\n";

} // namespace

void exercise(tMachine& machine, std::string_view input)
{
   for (auto const address : kBoards) nSim::pciBus().add(address, {.vendor = 0x1234, .device = 0x5678});
   nSim::pciBus().add(kBystander, {.vendor = 0x4321, .device = 0x8765});
   machine.writeFile("KELDA/System/inf/a.inf", kSoundFile);
   machine.writeFile("KELDA/System/inf/b.inf", input);
   require(machine.attach(), "the module did not load");

   iDevice* const bystander = deviceAt(kBystander);
   require(bystander, "the other file's board is missing");
   tSSString name;
   bystander->getString(kDevProductName, name, nullptr);
   require(name.view() == "Bystander", "the other file's board is not described");
}
