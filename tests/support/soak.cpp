/*
 * Repeats a seeded test, either over a fixed range of seeds or, when the environment gives a
 * duration, over consecutive seeds until the time is up. The environment is read on each call, so
 * every call gets the full duration.
 */
#include "support/soak.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>

namespace {

std::uint32_t fromEnvironment(char const* name, std::uint32_t otherwise)
{
   // Text that is not a number reads as 0, which for the duration selects the bounded run.
   char const* const value = std::getenv(name);
   return value ? std::uint32_t(std::strtoul(value, nullptr, 10)) : otherwise;
}

void runOne(std::uint32_t seed, std::function<void(std::uint32_t seed)> const& run)
{
   SCOPED_TRACE("seed " + std::to_string(seed));
   run(seed);
}

} // namespace

void runSeeds(std::uint32_t bounded, char const* what, std::function<void(std::uint32_t seed)> const& run)
{
   std::uint32_t const soakSeconds = fromEnvironment("QVZOR_SOAK_SECONDS", 0);
   if (soakSeconds == 0) {
      for (std::uint32_t seed = 1; seed <= bounded && !testing::Test::HasFailure(); ++seed) runOne(seed, run);
      return;
   }

   auto const end = std::chrono::steady_clock::now() + std::chrono::seconds{soakSeconds};
   // Setting the lowest bit keeps a random first seed from being 0.
   std::uint32_t seed = fromEnvironment("QVZOR_FIRST_SEED", std::random_device{}() | 1);
   std::uint32_t count = 0;
   for (; std::chrono::steady_clock::now() < end && !testing::Test::HasFailure(); ++seed, ++count) {
      // Counting up can wrap from 0xFFFFFFFF to 0, which is passed over.
      if (seed != 0) runOne(seed, run);
   }
   std::cout << count << ' ' << what << ", seeds up to " << seed - 1
             << (testing::Test::HasFailure() ? ", the last of which failed" : "") << std::endl;
}
