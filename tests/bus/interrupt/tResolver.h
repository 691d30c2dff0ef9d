#pragma once

#include <qvzor/bus.h>

#include <functional>

/// A resolver that runs a function.
struct tResolver : iBusInterruptResolver {
   explicit tResolver(std::function<u32()> function) : answer{std::move(function)} {}

   tBusInterruptStatusCode resolveThisInterrupt() override { return tBusInterruptStatusCode(answer()); }

   std::function<u32()> answer;
};
