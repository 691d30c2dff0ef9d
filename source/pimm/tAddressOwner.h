#pragma once

#include "pimm/osMemory.h"

#include <qvzor/thread.h>

/// Whom a recorded address belongs to: the kernel, or one user process.
struct tAddressOwner {
   tAddressOwner(tAddressKind addressKind, u32 process)
      : kind{addressKind}, processId{addressKind == kAddressUser ? process : 0}
   {}

   /// For an address that the calling task uses.
   static tAddressOwner of(void const* address)
   {
      return {_osGetAddressKind(address), tProcessUtility::getCurrentProcessId()};
   }

   bool operator==(tAddressOwner const&) const = default;

   tAddressKind kind;
   u32 processId;
};

/// Whether `address` lies in the `size` bytes from `start` on.
inline bool liesWithin(void const* address, void const* start, u32 size) { return uptr(address) - uptr(start) < size; }
