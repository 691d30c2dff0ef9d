// Heaps of a driver's own, to be named in `tMemBlockReferenceBase::allocate` or `new`. Tasks only; all may wait for
// the memory manager's mutex.
#pragma once

#include <qvzor/new.h>
#include <qvzor/vector.h>

struct tDevAddress;
struct tDevAddressList;

/// A heap. Only `tMemHeapFactory` makes and destroys one.
class iMemHeap {
public:
   virtual ~iMemHeap();
};

enum tMemHeapType : u32 {
   kMemHeapGrowableLocal = 1,     ///< kMemHeapLocal that grows whatever `growable` says.
   kMemHeapGrowableFixedSize = 3, ///< kMemHeapFixedSize that grows whatever `growable` says.
   kMemHeapDevice = 4,            ///< Not supported on this target.
   kMemHeapLocal = 5,             ///< Blocks of any size, placed first fit.
   kMemHeapFixedSize = 6,         ///< Slots of one size, handed out in constant time.
};

/// For example `{.type = kMemHeapLocal, .flags = kMemDefault, .local = {.size = 4096, .growable = 0}}`.
///
/// With kMemNonPaged in `flags` the heap's memory is page-locked from the start, and so is every block that it hands
/// out, whatever the allocation's own flags; what it grows by is page-locked too. A block of a heap without it has
/// a page-locked pointer only while `tMemBlockReferenceBase::lockBlock` holds it.
struct tMemHeapParameters {
   struct tLocal {
      u32 size;
      u32 growable;
   };
   struct tFixedSize {
      u32 slotSize;
      u32 heapSize;
      u32 growable;
   };
   struct tDevice {
      u32 size;
      tSSVector<tDevAddress> const* ranges;
   };

   tMemHeapType type;
   tMemAllocationFlags flags;
   union {
      tLocal local;
      tFixedSize fixedSize;
      tDevice device;
   };
};

class tMemHeapFactory {
public:
   /// Null with kStatusInvalidValue for an unknown type, kStatusBadSize for fewer than 24 bytes. A slot size below 8 is
   /// raised, with kWarningSizeRaised. A heap that is still there when the module unloads is destroyed then.
   static iMemHeap* create(tMemHeapParameters const& parameters, i32* status);

   /// Acts under a negative status too. Blocks still in use go with the heap, with kWarningHeapNotEmpty, and so do
   /// their page locks and user-mode mappings.
   static void destroy(iMemHeap* heap, i32* status);
};

namespace nQVZOR170 {

/// Periodic heap checks: kStatusNotSupported on this target.
void setHeapCheckInterval(u32 interval, i32& status);
u32 getHeapCheckInterval(i32& status);

} // namespace nQVZOR170

/// The heaps that these make grow on demand.
extern "C" {
iMemHeap* tMemHeap_createLocal(u32 size, tMemAllocationFlags flags, i32* status);
iMemHeap* tMemHeap_createFixedSize(u32 heapSize, u32 slotSize, tMemAllocationFlags flags, i32* status);
iMemHeap* tMemHeap_createDevice(u32 size, tDevAddressList const* ranges, tMemAllocationFlags flags, i32* status);
void tMemHeap_destroy(iMemHeap* heap, i32* status);
}
