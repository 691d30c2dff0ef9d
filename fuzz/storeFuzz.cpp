// The input is the store's file. Whatever it holds, the module loads, and each change succeeds and reaches the file.
#include "fuzzTarget.h"
#include "hardware/tPciBus.h"
#include "storage/tDevStorageAccessor.h"
#include "support/dmaBoards.h"
#include "support/userData.h"

#include <algorithm>

namespace {

constexpr char kFile[] = "persist.zor";
constexpr nSim::tPciAddress kBoard{0, 3, 0};

/// Adding, shrinking, growing and removing, of keys that the seeds have and of one that they lack.
constexpr std::pair<u32, char const*> kChanges[] = {
   {7, "new"}, {1, "x"}, {2, "longer than before"}, {3, nullptr}, {7, nullptr}};

void changeThroughTheDevice(iDevice& board)
{
   for (auto [key, text] : kChanges) {
      tStatus status;
      textOf(board.get(key, nullptr));
      board.set(key, text ? tUserRecord{text}.get() : nullptr, status);
      require(status.succeeded(), "the device refused a change");
      require(textOf(board.get(key, nullptr)) == (text ? text : "none"), "the device did not keep a change");
   }
}

void changeThroughAStore(iDevice& board)
{
   tStore store{&board};
   for (auto [key, text] : kChanges) {
      require((text ? store.set(key, text) : store.remove(key)) == 0, "the store refused a change");

      tStore::tEntries const entries = store.entries();
      require(!text || std::ranges::count(entries, std::pair<u32, std::string>{key, text}), "a value is missing");
      require(tStore{&board}.entries() == entries, "the file differs from the store in memory");
   }
}

} // namespace

void exercise(tMachine& machine, std::string_view input)
{
   nSim::pciBus().add(kBoard, {.vendor = 0x1234, .device = 0x5678, .subsystemDevice = 1});
   machine.writeFile(kFile, input);
   require(machine.attach(), "the module did not load");

   iDevice* const board = deviceAt(kBoard);
   require(board, "the board is missing");
   changeThroughTheDevice(*board);

   // Inserting the board has rewritten its entries, gaps and all.
   machine.writeFile(kFile, input);
   changeThroughAStore(*board);
}
