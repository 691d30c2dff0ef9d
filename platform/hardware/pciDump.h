#pragma once

#include <istream>
#include <optional>
#include <string>

namespace nSim {

struct tDumpError {
   unsigned line;
   std::string reason;
};

/// Adds the functions of domain 0 in the output of `lspci -x`, `-xxx` or `-xxxx` to the PCI bus. A dump does not say
/// how large its windows are, so each gets a modest size and is moved to real memory or to free ports.
std::optional<tDumpError> addFunctionsFromDump(std::istream& dump);

} // namespace nSim
