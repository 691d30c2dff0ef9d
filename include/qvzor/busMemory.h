// The records that describe reserved and mapped parts of a device's memory windows.
#pragma once

#include <qvzor/int64.h>

class iBus;

/// The views through which a window is reached.
enum tBusMappingKind : u32 {
   kBusMappingBus = 0, ///< the address on the bus
   kBusMappingKernel = 1,
   kBusMappingKernelAlternate = 2,
   kBusMappingProcess = 3, ///< made on first use, one for each process
   kBusMappingProcessAlternate = 4,
};

/// A reserved part of a memory window.
struct tBusWindowReservation {
   u64 address; ///< of the first reserved byte, in the reservation's view
   u64 length;
   tBusMappingKind kind = kBusMappingKernel;
   u32 window = 0; ///< counted from 0
   u64 offset;     ///< within the window
};

/// A mapped range of bus memory. One that holds nothing but a `kernelAddress` stands for local memory in a copy.
struct tBusMemoryReference {
   u64 identity;
   iBus* bus = nullptr;
   u32 isClientWindow = 0; ///< 0 for a window that is reached at its bus address, without a mapping
   uptr kernelAddress = 0;
   tBusWindowReservation* kernelReservation = nullptr;
   uptr processAddress = 0;
   tBusWindowReservation* processReservation = nullptr;
};

/// Where a range of a memory reference lies on the bus. A caller that offers more pieces provides room behind it.
struct tBusMemoryTranslation {
   struct tPiece {
      u32 busAddress;
      u32 byteCount;
   };

   u32 address; ///< in the kernel
   u32 length;
   u32 callerWord; ///< never written
   tPiece pieces[1];
};

static_assert(!kTargetWordSize || sizeof(tBusMemoryReference) == 32);
