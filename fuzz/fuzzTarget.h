// What a fuzz target is: one function that takes any bytes, and ends the program if the module mishandles them.
#pragma once

#include "support/tMachine.h"

#include <cstdio>
#include <cstdlib>

/// Each target defines it. The machine is fresh, has no files, and does not have the module attached yet. Whatever
/// its audit finds afterwards counts as a crash.
void exercise(tMachine& machine, std::string_view input);

/// The entry point of the fuzzer and of the replay.
extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size);

inline void require(bool holds, std::string const& complaint)
{
   if (holds) return;
   std::fprintf(stderr, "%s%s\n", nSim::takeConsole().c_str(), complaint.c_str());
   std::abort();
}
