// Lock-free 32-bit counters. Any context may call; nothing blocks.
#pragma once

#include <qvzor/types.h>

#include <atomic>

/// One word, changed only by sequentially consistent read-modify-write steps. Arithmetic wraps.
template <typename T>
class tSyncAtomic {
public:
   constexpr tSyncAtomic(T initial = 0) : _word{initial} {}
   tSyncAtomic(tSyncAtomic const volatile& other) : _word{other.value()} {}

   T value() const volatile { return _word.load(std::memory_order_relaxed); }
   operator T() const volatile { return value(); }

   /// These return the counter itself, which other tasks may have changed again by the time it is read.
   tSyncAtomic& operator++() volatile { return _fetchAndAdd(_word, 1), _self(); }
   tSyncAtomic& operator--() volatile { return _fetchAndAdd(_word, T(-1)), _self(); }
   tSyncAtomic& operator=(T next) volatile { return _exchange(_word, next), _self(); }
   tSyncAtomic& operator=(tSyncAtomic const& other) volatile { return *this = other.value(); }

   /// These return the value that the caller's own change started from, so decisions are made on them.
   tSyncAtomic operator++(int) volatile { return _fetchAndAdd(_word, 1); }
   tSyncAtomic operator--(int) volatile { return _fetchAndAdd(_word, T(-1)); }

private:
   static T _fetchAndAdd(std::atomic<T> volatile& word, T delta) { return word.fetch_add(delta); }
   static T _exchange(std::atomic<T> volatile& word, T next) { return word.exchange(next); }

   /// The word is atomic either way; a result without `volatile` is one that callers may drop.
   tSyncAtomic& _self() volatile { return const_cast<tSyncAtomic&>(*this); }

   std::atomic<T> _word;
};

using tSyncAtomicI32 = tSyncAtomic<i32>;
using tSyncAtomicU32 = tSyncAtomic<u32>;

static_assert(sizeof(tSyncAtomicI32) == 4 && sizeof(tSyncAtomicU32) == 4 && std::atomic<u32>::is_always_lock_free);
