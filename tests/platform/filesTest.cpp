// The stand-in's drive and its module loader.
#include "support/tModuleTest.h"

#include <vx/files.h>
#include <vx/loader.h>

namespace {

using namespace nVx;

using Files = tDetachedTest;

TEST_F(Files, DriveIgnoresCaseListsInOrderAndCannotBeLeft)
{
   machine.writeFile("Sub/b.txt", "bee");
   machine.writeFile("Sub/a.txt", "");

   tFileStatus status{};
   EXPECT_EQ(nVx::stat("/c/SUB/B.TXT", &status), kOk);
   EXPECT_EQ(status.size, 3u);
   // Climbing above the root stays at the root, so this names the same file.
   EXPECT_EQ(nVx::stat("/c/../../sub/b.txt", &status), kOk);

   std::string names;
   tDirectory* const directory = nVx::opendir("/c/sub/");
   ASSERT_TRUE(directory);
   while (auto const* entry = nVx::readdir(directory)) names += entry->name;
   nVx::closedir(directory);
   // Sorted by name: b.txt was written first.
   EXPECT_EQ(names, "a.txtb.txt");

   EXPECT_FALSE(nVx::fopen("/c/sub/c.txt", "r"));
   EXPECT_EQ(errnoGet(), kErrnoNoSuchFile);
}

class Loader : public tModuleTest {
protected:
   static tModuleId load()
   {
      // The descriptor is needed only during the load and is closed even if that fails.
      int const descriptor = nVx::open(QVZOR_BUILD_FOLDER "/tests/modules/counterModule.out", kOpenReadOnly, 0);
      tModuleId const module = loadModule(descriptor, kLoadGlobalSymbols);
      nVx::close(descriptor);
      return module;
   }

   // Giving the code type as both type and mask leaves data symbols out. A name that is not found
   // leaves `address` null, so callers check the result or load first.
   static auto code(char const* name)
   {
      void* address = nullptr;
      tSymbolType type;
      symFindByNameAndType(sysSymTbl, name, &address, &type, kSymbolCode, kSymbolCode);
      return reinterpret_cast<int (*)()>(address);
   }
};

TEST_F(Loader, MakesAFreshInstanceEachTimeAndTellsCodeFromData)
{
   tModuleId const first = load();
   ASSERT_TRUE(first) << nSim::loaderError();
   code("counterModuleNext")();
   code("counterModuleNext")();

   tModuleId const second = load();
   // The newer instance hides the older one's symbol and counts from its own zero; shared data
   // would give 3.
   EXPECT_EQ(code("counterModuleNext")(), 1);
   EXPECT_FALSE(code("counterModuleCalls"));

   EXPECT_EQ(unldByModuleId(first, 0), kOk);
   EXPECT_EQ(unldByModuleId(second, 0), kOk);
   // Each instance reports when it is unloaded, in unload order, with its own count.
   EXPECT_EQ(nSim::takeConsole(), "instance stops after 2 calls\ninstance stops after 1 calls\n");
   EXPECT_FALSE(code("counterModuleNext"));
}

} // namespace
