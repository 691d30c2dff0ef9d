#pragma once

#include "support/statusOf.h"
#include "support/tModuleTest.h"

#include <qvzor/lib.h>

/// A machine with this folder's modules in its system directory.
class tLibraryTest : public tModuleTest {
protected:
   void buildMachine() override
   {
      for (std::string name : {"counterLibrary", "emptyLibrary", "failingLibrary", "warningLibrary"})
         install(name, "kelda/system/" + name + ".out");
   }

   void install(std::string const& module, std::string const& file)
   {
      auto const path = machine.pathOf(file);
      create_directories(path.parent_path());
      if (!exists(path)) create_symlink(QVZOR_BUILD_FOLDER "/tests/modules/" + module + ".out", path);
   }

   static iLib* load(std::string const& name, i32* status = nullptr, u32 flags = 0)
   {
      std::string const address = "zorktp://localhost/" + name;
      tLibParamLoad const parameter{address.c_str(), flags};
      return iLib_load(&parameter, status);
   }
};
