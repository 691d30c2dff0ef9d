#pragma once

#include <qvzor/core/busHeap.h>

class tDevice;
struct tDevUserData;

/// The store that keeps devices' user data across restarts, filed under each device's signature string and a key.
///
/// Threads only. Every call takes the store's own lock, which is the innermost of all: a caller may hold any other.
class tDevStorageAccessor : public tBusUnregisteredBaseClass {
public:
   /// The flags of `get` and `set` are one call mode and one way of naming the entry; others are
   /// kStatusInvalidOperation.
   static constexpr u32 kCallModeMask = 0x07;
   static constexpr u32 kSingleCall = 0x01;
   static constexpr u32 kSeriesCall = 0x02; ///< The only mode that leaves the file open.
   static constexpr u32 kLastCall = 0x04;
   static constexpr u32 kByPosition = 0x08;
   static constexpr u32 kByKey = 0x10;

   static constexpr u32 kReadInSeries = kByPosition | kSeriesCall;
   static constexpr u32 kReadLast = kByPosition | kLastCall;
   static constexpr u32 kStoreOne = kByKey | kSingleCall;

   virtual void createStorageSpace(tDevice* device, i32* status) = 0;

   /// A key without an entry is no error.
   virtual void remove(tDevice* device, u32 key, i32* status) = 0;

   /// Stores the bytes of `data`, or removes the entry if it is null. kStatusNotPresent for a device without a
   /// signature. A write that fails is taken back.
   virtual void set(tDevice* device, u32 key, tDevUserData const* data, i32* status, u32 flags) = 0;

   /// The device's entry number `index`, and its key; null after the last. An entry that cannot be read comes back
   /// zeroed, with an error, so that the caller can go on to the next. The caller frees it with `operator delete[]`.
   virtual tDevUserData* get(tDevice* device, u32 index, u32& key, i32* status, u32 flags) = 0;
};

/// The platform's store. A file that is missing or damaged gives an empty store and no error. One that is there but
/// cannot be read is tried again at each call, which fails with the file's status for as long as it still cannot be,
/// so that no change is made to a file that may hold the devices' data.
tDevStorageAccessor* _createDevStorageAccessor(i32* status);

/// Null is ignored.
void _destroyDevStorageAccessor(tDevStorageAccessor* accessor);
