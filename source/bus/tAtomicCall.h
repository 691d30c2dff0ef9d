#pragma once

#include <qvzor/bus.h>

/// An atomic operation, on the caller's stack, that calls a function object and returns its status.
template <typename tFunction>
class tAtomicCall final : public iBusAtomicOperation {
public:
   explicit tAtomicCall(tFunction function) : _function{function} {}

   i32 operateAtomically() override { return _function(); }

private:
   tFunction _function;
};
