// The example driver on the demo's machine, driven the way its clients drive it, for the tests of the whole system.
#pragma once

#include "demo/demoMachine.h"
#include "support/dmaBoards.h"
#include "support/tMachine.h"

#include <qvzor/new.h>
#include <qvzor/status.h>
#include <vx/files.h>
#include <vx/loader.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <numeric>

/// The driver module. It is loaded from the machine's own files, so that a failing file call reaches its load too.
class tSampler {
public:
   enum tLoad { kLoaded, kRefused, kAborted };

   /// The driver keeps its run counts under this key.
   static constexpr u32 kRunCountKey = 0x5A01;

   static constexpr u32 kBoardCount = std::size(nDemo::kBoards);

   /// Puts the driver and its INF file on the machine, and the boards in it. The machine has just been reset.
   static void install(tMachine& machine)
   {
      std::filesystem::path const folder = QVZOR_BUILD_FOLDER "/examples";
      nDemo::installInf(folder / "sampler.inf", machine.pathOf(""));
      std::filesystem::copy_file(folder / "sampler.out", machine.pathOf(kFile),
                                 std::filesystem::copy_options::overwrite_existing);
      nDemo::addHardware();
   }

   tSampler() = default;
   tSampler(tSampler const&) = delete;
   ~tSampler() { unload(); }

   /// A driver whose start fails ends the load with an abort, which the machine traps. It must have given back all it
   /// took by then, but the loader keeps its image, as a real kernel would until it restarts.
   enum tAbort { kTrapped, kEndsTheProgram };

   tLoad load(tAbort abort = kTrapped)
   {
      int const file = nVx::open((std::string{"/c/"} + kFile).c_str(), nVx::kOpenReadOnly, 0);
      if (file == nVx::kError) return kRefused;
      nVx::tModuleId module = nullptr;
      auto const loadIt = [&] { module = nVx::loadModule(file, nVx::kLoadGlobalSymbols); };
      bool const aborted = abort == kTrapped ? nSim::aborts(loadIt) : (loadIt(), false);
      nVx::close(file);
      if (aborted) return kAborted;
      _module = module;
      return module ? kLoaded : kRefused;
   }

   void unload()
   {
      if (!_module) return;
      EXPECT_EQ(nVx::unldByModuleId(std::exchange(_module, nullptr), 0), nVx::kOk);
   }

   i32 open(u32 board) const { return call<void(u32, i32*)>("sampler_open", board); }
   i32 acquire(u32 board, u32 samples) const { return call<void(u32, u32, i32*)>("sampler_acquire", board, samples); }
   void close(u32 board) const { function<void(u32)>("sampler_close")(board); }

private:
   static constexpr char kFile[] = "sampler.out";

   template <typename tFunction>
   static tFunction* function(char const* name)
   {
      void* address = nullptr;
      nVx::tSymbolType type;
      nVx::symFindByNameAndType(nVx::sysSymTbl, name, &address, &type, nVx::kSymbolCode, nVx::kSymbolCode);
      return reinterpret_cast<tFunction*>(address);
   }

   template <typename tFunction, typename... tArguments>
   static i32 call(char const* name, tArguments... arguments)
   {
      i32 status = kStatusSuccess;
      function<tFunction>(name)(arguments..., &status);
      return status;
   }

   nVx::tModuleId _module = nullptr;
};

/// The run count that the store holds for the board, or 0 without one. The module must be attached.
inline u32 storedRunCount(u32 board)
{
   iDevice* const device = deviceAt(nDemo::kBoards[board].address);
   if (!device) return 0;
   i32 status = kStatusSuccess;
   tOwned<tDevUserData> const record{device->get(tSampler::kRunCountKey, &status)};
   u32 runs = 0;
   if (record && record->size == sizeof runs) std::memcpy(&runs, record->bytes(), sizeof runs);
   return runs;
}

/// How many bytes of the platform's memory are handed out.
inline std::size_t platformMemoryInUse()
{
   auto const blocks = nSim::allocatedBlocks();
   return std::accumulate(blocks.begin(), blocks.end(), std::size_t{0},
                          [](std::size_t sum, auto const& block) { return sum + block.size(); });
}
