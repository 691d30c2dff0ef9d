#include "fuzzTarget.h"

int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
   tMachine machine;
   exercise(machine, {reinterpret_cast<char const*>(data), size});
   machine.detach();

   std::string const findings = machine.audit();
   require(findings.empty(), findings);
   return 0;
}
