// Guides libFuzzer through a module that g++ has built. The checked build calls back from every basic block, which
// libFuzzer does not take as such; but it does watch any counters that lie in a section of this name.
#include <cstdint>

namespace {

constexpr std::uintptr_t kCounterCount = 1 << 16;

[[gnu::used, gnu::section("__libfuzzer_extra_counters")]] alignas(64) std::uint8_t sCounters[kCounterCount];
std::uintptr_t sPreviousBlock;

} // namespace

/// Counts the edge from the previous block. It replaces the stand-in's callback, which only a seeded machine needs.
extern "C" void __sanitizer_cov_trace_pc()
{
   auto const block = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
   std::uint8_t& counter = sCounters[(block ^ sPreviousBlock) % kCounterCount];
   counter += counter != UINT8_MAX;
   sPreviousBlock = block >> 1;
}
