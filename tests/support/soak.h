// Seeded tests that `./dev soak` runs for longer.
#pragma once

#include <cstdint>
#include <functional>

/// Runs `run` for the seeds 1 to `bounded`. With QVZOR_SOAK_SECONDS set it goes on with new seeds for that long
/// instead, from QVZOR_FIRST_SEED if that is set, and at its end prints "<count> <what>, seeds up to <seed>", which
/// `./dev soak` adds up. Either way it stops at the first seed that fails, which its trace names.
void runSeeds(std::uint32_t bounded, char const* what, std::function<void(std::uint32_t seed)> const& run);
