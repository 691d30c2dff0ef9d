// What the checked build adds to the heaps. In every other build these functions are empty.
#pragma once

#include <qvzor/types.h>

#ifdef QVZOR_CHECKED

#include <sanitizer/asan_interface.h>

/// When set, it is asked before every allocation from a heap and makes that fail by answering true.
extern bool (*gAllocationFailureHook)();

inline bool isAllocationSetToFail() { return gAllocationFailureHook && gAllocationFailureHook(); }

/// The sanitizer reports every access to poisoned memory. All of a heap is poisoned but the data of its used blocks.
inline void poisonMemory(void const* start, u32 size) { ASAN_POISON_MEMORY_REGION(start, size); }
inline void unpoisonMemory(void const* start, u32 size) { ASAN_UNPOISON_MEMORY_REGION(start, size); }

/// Has the sanitizer report memory that is not in use, which is how it sees a second free.
inline void expectInUse(void const* start, u32 size)
{
   if (size != 0) (void)*static_cast<u8 const volatile*>(start);
}

#else

inline bool isAllocationSetToFail() { return false; }
inline void poisonMemory(void const*, u32) {}
inline void unpoisonMemory(void const*, u32) {}
inline void expectInUse(void const*, u32) {}

#endif
