/*
 * Turns a text dump of PCI configuration space into functions on the simulated bus. A heading
 * opens an entry and the hexadecimal rows after it fill that entry, so a row depends on the
 * heading before it. Nothing reaches the bus until the whole text has parsed; then the entries of
 * domain 0 are created, their bytes stored, and their windows derived from the address registers
 * among those bytes.
 */
#include "hardware/pciDump.h"

#include "hardware/tPciBus.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <sstream>

namespace nSim {
namespace {

using namespace nConfig;

constexpr std::size_t kBytesPerRow = 16, kHeaderSize = 64, kExtendedConfigSize = 4096;
constexpr std::uint32_t kLargestMemoryWindow = 64 << 10, kLargestIoWindow = 32;

struct tDumpedFunction {
   // Where the heading stood, for an error that shows only after parsing.
   unsigned line;
   unsigned domain;
   tPciAddress address;
   std::vector<std::byte> config{};
};

std::optional<unsigned> hexadecimalIn(std::string_view text)
{
   unsigned value = 0;
   auto const [end, error] = std::from_chars(text.begin(), text.end(), value, 16);
   return error == std::errc{} && end == text.end() ? std::optional{value} : std::nullopt;
}

/// "00:1f.2" or "0000:00:1f.2".
std::optional<tDumpedFunction> parseHeading(std::string word, unsigned line)
{
   if (std::ranges::count(word, ':') == 1) word.insert(0, "0:");
   unsigned domain, bus, device, function;
   int length = 0;
   // %n stores the length only after all four numbers have matched. Otherwise length stays 0, the
   // word is refused and the unset numbers are not read. Trailing text fails the same comparison.
   std::sscanf(word.c_str(), "%8x:%2x:%2x.%1x%n", &domain, &bus, &device, &function, &length);
   if (length != std::ssize(word)) return std::nullopt;
   return tDumpedFunction{line, domain, {int(bus), int(device), int(function)}};
}

/// Answers what is wrong with the row, or null.
char const* appendRow(unsigned offset, std::istream& words, std::vector<std::byte>& config)
{
   // Rows must follow on from 0 without gaps: once the row at 00 has given 16 bytes, only offset
   // 10 (hexadecimal) fits.
   if (offset != config.size() || offset >= kExtendedConfigSize) return "this row is out of order";
   for (std::string word; words >> word;) {
      auto const value = hexadecimalIn(word);
      if (!value || word.size() != 2) return "a byte must be two hexadecimal digits";
      config.push_back(std::byte(*value));
   }
   return config.size() == offset + kBytesPerRow ? nullptr : "a row must hold 16 bytes";
}

unsigned barCountOf(tPciFunction const& function)
{
   // Indexed by header layout 0, 1 or 2; other layouts get no windows. The multi-function flag
   // must be masked off first, or it would push the index past the table.
   constexpr unsigned kCounts[] = {tPciFunction::kBarCount, 2, 1};
   unsigned const layout = function.peek(kHeaderType, 1) & ~kHeaderMultiFunction;
   return layout < std::size(kCounts) ? kCounts[layout] : 0;
}

/// A window is no larger than the alignment of its address.
std::uint32_t sizeFor(std::uint32_t address, std::uint32_t largest)
{
   // The lowest set bit is the alignment: 0xFEBF8000 gives 0x8000, while 0xF0000000 gives
   // 0x10000000 and is cut to the largest size. Address 0 has no set bit and would give size 0.
   return address == 0 ? largest : std::min(address & -address, largest);
}

void moveWindows(tPciFunction& function)
{
   for (unsigned bar = 0; bar < barCountOf(function); ++bar) {
      std::uint32_t const value = function.peek(kFirstBar + 4 * bar);
      if (value & kBarIo) {
         function.addIoWindow(bar, sizeFor(value & ~kBarIoTypeBits, kLargestIoWindow));
      } else if (value != 0) {
         function.addMemoryWindow(bar, sizeFor(value & ~kBarMemoryTypeBits, kLargestMemoryWindow), nullptr,
                                  value & kBarMemoryTypeBits);
         // A 64-bit address takes two registers, and the second holds only its upper half.
         if (value & kBar64Bit) ++bar;
      }
   }
}

void add(tDumpedFunction const& dumped)
{
   tPciFunction& function =
      pciBus().add(dumped.address, {.interruptLine = std::to_integer<std::uint8_t>(dumped.config[kInterruptLine])});
   for (unsigned offset = 0; offset < std::min<std::size_t>(dumped.config.size(), tPciFunction::kConfigSize);
        ++offset) {
      function.poke(offset, 1, std::to_integer<std::uint32_t>(dumped.config[offset]));
   }
   // Reads the address registers back, so it must follow the loop that stores them.
   moveWindows(function);
}

} // namespace

std::optional<tDumpError> addFunctionsFromDump(std::istream& dump)
{
   std::vector<tDumpedFunction> functions;
   unsigned line = 0;
   for (std::string text; std::getline(dump, text);) {
      ++line;
      std::istringstream words{text};
      std::string first;
      // Skips blank and indented lines: only text in the first column can be a heading or a row.
      if (!(words >> first) || !text.starts_with(first)) continue;

      if (auto const heading = parseHeading(first, line)) {
         if (!heading->address.valid()) return tDumpError{line, "no PCI function has this address"};
         functions.push_back(*heading);
      } else if (auto const offset = hexadecimalIn(first.substr(0, first.size() - 1)); offset && first.ends_with(':')) {
         if (functions.empty()) return tDumpError{line, "these bytes belong to no function"};
         if (char const* const reason = appendRow(*offset, words, functions.back().config))
            return tDumpError{line, reason};
      }
   }

   // Here line is the number of the last line read, or 0 for an empty stream.
   if (functions.empty()) return tDumpError{line, "there is no PCI function in this file"};
   for (tDumpedFunction const& function : functions) {
      if (function.config.size() < kHeaderSize)
         return tDumpError{function.line, "this function lacks its first 64 bytes"};
      if (function.domain == 0) add(function);
   }
   return std::nullopt;
}

} // namespace nSim
