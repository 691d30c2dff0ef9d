#pragma once

#include "os/machine.h"

namespace nSim {

/// A program's arguments, taken one at a time. Every mistake in them is a `tRunError`.
class tCommandLine {
public:
   explicit tCommandLine(std::span<char*> arguments) : _rest{arguments} {}

   /// Moves on to the next option. False at the end.
   bool next();
   std::string const& option() const { return _option; }

   /// Takes the argument that follows the option.
   std::string value();

   /// Takes --root or --seed, and refuses any other option.
   void readMachineOption(tMachineSettings& settings);

   /// Takes all that is left, as above but for --help. False once it has printed `usage` for that.
   bool readMachineOptions(tMachineSettings& settings, std::string_view usage);

private:
   std::span<char*> _rest;
   std::string _option;
};

/// The `main` of a program that loads modules. An exception ends it with one line on the standard error.
int runProgram(int argc, char** argv, void (*run)(tCommandLine));

} // namespace nSim
