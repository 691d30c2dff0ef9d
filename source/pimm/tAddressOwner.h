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
