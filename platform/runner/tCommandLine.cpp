/*
 * Walks a program's arguments as a shrinking span and fills machine settings from them. `next` and
 * `value` take from the same front, so an option's value has to be taken before the next option is
 * read. Exceptions end up in `runProgram`, which turns them into one line and a failing exit
 * status.
 */
#include "runner/tCommandLine.h"

#include "runner/tLoadedModules.h"

#include <charconv>
#include <iostream>

namespace nSim {
namespace {

std::uint32_t parseSeed(std::string_view text)
{
   std::uint32_t seed = 0;
   auto const [end, error] = std::from_chars(text.begin(), text.end(), seed);
   // For "12x" the conversion gives 12 and stops at the x, so `end` is checked as well. "-1",
   // "4294967296" and an empty text already fail in the conversion.
   if (error != std::errc{} || end != text.end()) throw tRunError{"--seed takes a number from 0 to 4294967295"};
   return seed;
}

} // namespace

bool tCommandLine::next()
{
   if (_rest.empty()) return false;
   _option = value();
   return true;
}

std::string tCommandLine::value()
{
   if (_rest.empty()) throw tRunError{_option + " needs a value"};
   char const* const argument = _rest.front();
   _rest = _rest.subspan(1);
   return argument;
}

void tCommandLine::readMachineOption(tMachineSettings& settings)
{
   if (_option == "--root")
      settings.root = value();
   else if (_option == "--seed")
      settings.seed = parseSeed(value());
   else
      throw tRunError{"unknown option " + _option + "; try --help"};
}

bool tCommandLine::readMachineOptions(tMachineSettings& settings, std::string_view usage)
{
   while (next()) {
      if (_option == "--help") return std::cout << usage, false;
      readMachineOption(settings);
   }
   return true;
}

int runProgram(int argc, char** argv, void (*run)(tCommandLine))
{
   try {
      run(tCommandLine{{argv + 1, argv + argc}});
      return EXIT_SUCCESS;
   } catch (std::exception const& error) {
      // `_Exit` skips the usual flush, so buffered output would be lost without this.
      std::cout.flush();
      std::cerr << std::filesystem::path{argv[0]}.filename().string() << ": " << error.what() << std::endl;

      // Modules may still be loaded, even half started, and their destructors must not run now.
      std::_Exit(EXIT_FAILURE);
   }
}

} // namespace nSim
