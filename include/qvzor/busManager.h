// The bus manager: where a driver for a new kind of bus plugs in, and the way to the device tree.
#pragma once

#include <qvzor/deviceAttributes.h>
#include <qvzor/types.h>

class iBus;
class iDevice;
class iDeviceTree;
class tBusFlavor;
class tPIMMblockReferenceBase;
class tPIMMheapReference;
class tScatterGatherList;

/// Makes the flavour of a new bus object, or returns null. It runs under the bus manager's lock: it may call the bus
/// manager, but must not wait for another thread that does.
using tBusFlavorFactory = tBusFlavor* (*)(iBus* bus, iDevice* device);

/// Finds and inserts the devices behind `bridge`. It runs on the thread that inserted the bridge, with no lock held.
using tBusEnumerator = void (*)(iDevice* bridge);

/// There is one bus manager, from the module's load to its unload. Registration is for threads and may block.
///
/// Registering gives kStatusInvalidObject for a null function, kStatusInvalidParameter for a pair of codes that is
/// taken and kStatusInvalidValue for a code that is reserved. Unregistering gives kStatusNotAvailable for a pair that
/// is not taken and kStatusInvalidParameter for one that another function holds.
class iBusManager {
public:
   /// Null while the module is not started.
   static iBusManager* getBusManager();

   /// Has `enumerator` called for every device inserted from now on that has this Bus Type and this Bridge Type (for a
   /// host bridge, this Host Variant).
   virtual void registerBusEnumerator(tDevEnumeratedAttributes busType, tDevEnumeratedAttributes bridgeType,
                                      tBusEnumerator enumerator, i32* status) = 0;

   /// Has `factory` make the flavour for devices of this Bus Type and Bus Variant, which is "pure" when not given.
   virtual void registerBusFlavor(tDevEnumeratedAttributes busType, tBusFlavorFactory factory, i32* status) = 0;
   virtual void registerBusFlavor(tDevEnumeratedAttributes busType, tDevEnumeratedAttributes flavorType,
                                  tBusFlavorFactory factory, i32* status) = 0;

   /// Returns once no other thread is inside the enumerator, so that its module may then be unloaded.
   virtual void unregisterBusEnumerator(tDevEnumeratedAttributes busType, tDevEnumeratedAttributes bridgeType,
                                        tBusEnumerator enumerator, i32* status) = 0;

   virtual void unregisterBusFlavor(tDevEnumeratedAttributes busType, tBusFlavorFactory factory, i32* status) = 0;
   virtual void unregisterBusFlavor(tDevEnumeratedAttributes busType, tDevEnumeratedAttributes flavorType,
                                    tBusFlavorFactory factory, i32* status) = 0;

   /// Register accesses of a stated byte order, kept in order with the accesses around them. Any context may call.
   virtual void writeBigEndian8(u8 volatile* location, u32 value) = 0;
   virtual void writeBigEndian16(u16 volatile* location, u32 value) = 0;
   virtual void writeBigEndian32(u32 volatile* location, u32 value) = 0;
   virtual void writeLittleEndian8(u8 volatile* location, u32 value) = 0;
   virtual void writeLittleEndian16(u16 volatile* location, u32 value) = 0;
   virtual void writeLittleEndian32(u32 volatile* location, u32 value) = 0;
   virtual u8 readBigEndian8(u8 const volatile* location) = 0;
   virtual u8 readLittleEndian8(u8 const volatile* location) = 0;
   virtual u16 readBigEndian16(u16 const volatile* location) = 0;
   virtual u16 readLittleEndian16(u16 const volatile* location) = 0;
   virtual u32 readBigEndian32(u32 const volatile* location) = 0;
   virtual u32 readLittleEndian32(u32 const volatile* location) = 0;

   /// Not offered on this target: both return kStatusNotPossible.
   virtual i32 copyMemory(tPIMMblockReferenceBase const& source, tPIMMblockReferenceBase& destination, u32 size,
                          u32 sourceOffset, u32 destinationOffset) = 0;
   virtual i32 getScatterGatherList(tPIMMblockReferenceBase const* block, tScatterGatherList** list) = 0;

   /// The heap on which devices, bus objects and flavours live.
   virtual tPIMMheapReference& getHeap() = 0;

   /// Null until the tree has been built.
   virtual iDeviceTree* getDeviceTree() = 0;

   virtual ~iBusManager() = default;
};

/// Gives back all that is held on bus objects on behalf of no particular process. Threads only.
void busPurgeSharedProcessData();
