#pragma once

#include <qvzor/accessor.h>
#include <qvzor/bus.h>
#include <qvzor/busMemory.h>
#include <qvzor/core/busHeap.h>
#include <qvzor/device.h>

class iDMAChannel;
class iSync;
class tBusManager;
class tDevice;
class tInterruptGroup;
class tSoup;
struct tBusWindowDescriptor;
struct tBusWindowMapping;

/// In the size of a firmware transfer, asks for a write.
inline constexpr u32 kBusFirmwareWriteFlag = 0x80000000;

/// What differs between kinds of bus. Each bus object owns one flavour, made by the factory that is registered for
/// its device's bus type; it activates the flavour once, and deactivates it before deleting it.
///
/// Threads only, except for `flush`. The virtual operations return their status.
class tBusFlavor : public tBusUnregisteredBaseClass {
public:
   tBusFlavor(iBus* bus, iDevice* device);
   ~tBusFlavor() override;
   tBusFlavor(tBusFlavor const&) = delete;
   tBusFlavor& operator=(tBusFlavor const&) = delete;

   /// Undoes as much as an activation did, also one that failed. Ends every window reservation.
   virtual i32 deactivateBusInterface(iDeviceAccessor* config, iDeviceAccessor* io, iDeviceAccessor* memory);

   /// The window that a null address space stands for; type 0 when there is none.
   virtual void getDefaultSpace(tBusWindowType& type, u32& occurrence);

   /// Numbers and maps the windows. The accessors are those that `createDeviceAccessor` made, or null.
   virtual i32 activateBusInterface(iDeviceAccessor* config, iDeviceAccessor* io, iDeviceAccessor* memory);

   virtual i32 flush();
   virtual i32 get(u32 key, u32 size, void* data);

   /// Reads the firmware ROM, or writes it when `size` has kBusFirmwareWriteFlag, which is then cleared.
   virtual i32 getFirmwareData(u32 offset, u8* buffer, u32& size);

   virtual i32 set(u32 key, u32 size, void* data);
   virtual u32 isDMAChannelShared(u32 channel);

   // Each of these makes an object that the caller owns, or returns null.
   virtual iBusAccessor* createDeviceAccessor(iBus* bus, tBusWindowType type);
   virtual tInterruptGroup* createInterruptGroup(u32 index);
   virtual iDMAChannel* createDMAChannel(u32 request, u32 channel);

   /// Combines two channels. The result may be one of the two.
   virtual iDMAChannel* createDMAChannel(iDMAChannel* first, iDMAChannel* second);

   virtual i32 getBusParameters(u32& value, u32 second, u32 third);
   virtual i32 setBusParameters(u32 first, u32 second, u32 third);
   virtual u32 _getWindowCount(tBusWindowType type);
   virtual i32 _populateWindowDescriptor(iDeviceAccessor* config, iDeviceAccessor* io, iDeviceAccessor* memory);

   /// Resets and deletes a channel. Null is ignored.
   void destroyDMAChannel(iDMAChannel* channel);

   /// The kind of space of a window, whatever type names it; configuration space on failure.
   tBusWindowType get(tBusWindowType type, u32 occurrence, i32* status);
   u32 get(tBusAttribute32Bit attribute, u32 index, i32* status);
   u64 get(tBusAttribute64Bit attribute, tBusWindowType type, u32 occurrence, i32* status);
   tDevEnumeratedAttributes get(tBusAttributeEnumerated attribute, u32 index, i32* status);

   /// Reserves part of a memory window, or all of it when offset and size are 0, and returns a pointer to its address.
   /// `process` without `kernel` asks for the calling process's view. A `client` is refused a pass-through window.
   u64* mapWindow(u32 client, u32 process, u32 kernel, tBusWindowType type, u32 occurrence, u64 offset, u64 size,
                  i32* status);

   /// Works whatever the status. A pointer that is no reservation of this flavour stays as it is.
   void unmapWindow(u64*& reservation, i32* status);

   /// Maps exactly one range, whose occurrence counts over all windows.
   tBusMemoryReference* mapMemory(u32 process, u32 kernel, tSSVector<tDevAddress> const& ranges, i32* status);

   /// Works whatever the status.
   void unmapMemory(tBusMemoryReference*& reference, i32* status);

   /// `count` brings the number of pieces that `out` has room for and returns the number needed. `out` may be null.
   void translateAddress(tBusMemoryReference const* reference, u64 offset, u64 length, u32& count,
                         tBusMemoryTranslation* out, i32* status);

   /// Checks both ranges and has the accessors copy. An overlap is noticed only within one reservation.
   void copyMemory(iBusAccessor* sourceAccessor, tBusMemoryReference const* source, u64 sourceOffset,
                   iBusAccessor* destinationAccessor, tBusMemoryReference const* destination, u64 destinationOffset,
                   u32 const* chunks, u32 repeatCount, i32* status);

   iDevice* _getDeviceObject() const;
   iBus* _getBusObject() const { return _bus; }
   u32 _getDeviceHandle() const;
   tBusWindowDescriptor* _getWindowDescriptor() const { return _windows; }

   /// The window's number counted from 1, or 0 with an error. Type and occurrence 0 name the default space.
   u32 _getWindowNumber(tBusWindowType type, u32 occurrence, i32* status);

   /// Ingredients are blocks that the flavour keeps; those still filed when it is deleted are freed.
   i32 _addIngredient(u32 key, uptr subkey, void* value);
   void* _removeIngredient(u32 key, uptr subkey);
   void* _locateIngredient(u32 key, uptr subkey) const;

protected:
   /// Answers the bus attribute; kStatusInvalidAttribute unless the flavour has firmware.
   virtual u32 _getRomSizeAttribute(i32* status);

   bool _isPCIExpress() const;

   /// The length of one of the device's address lists; 0 when it cannot be read, which fails an activation.
   u32 _countRanges(tDevAttributeAddress list);

   /// The rule of PCI for the default space, which simulated PCI devices follow too.
   void _getDefaultSpacePCI(tBusWindowType& type, u32& occurrence);

   /// Numbers the configuration windows, then the memory windows, then the I/O windows.
   void _numberWindowsByKind();

   /// Null for a total of 0, for more windows by kind than in total, or without memory.
   static tBusWindowDescriptor* _newWindowDescriptor(u32 total, u32 configCount, u32 ioCount, u32 memoryCount);

   /// A copy with the same counts and numbering; null and kStatusMemoryFull without memory.
   static tBusWindowDescriptor* _copyWindowDescriptor(tBusWindowDescriptor const& source, i32* status);

   /// The device keeps the numbering of its first flavour, so that window numbers never change.
   bool _loadWindowDescriptor(i32* status);
   void _storeWindowDescriptor(i32* status);

   tBusManager* const _manager;
   iBus* const _bus;
   tDevice* const _device;
   tBusWindowDescriptor* _windows = nullptr;

private:
   i32 _getZantLocation(tDevAddress& location) const;

   iDevice* _selectDevice(u32 index, i32* status) const;
   u32 _getLocationAttribute(tDevAttribute32Bit attribute, u32 index, i32* status) const;
   tDevAddress _getFirstRAMRange(i32* status) const;
   u32 _getResourceAttribute(tBusAttribute32Bit attribute, u32 index, i32* status) const;
   void _checkPartnerDevice(i32* status) const;

   tBusWindowDescriptor* _createWindowDescriptor();

   u32 _getMappingOwner(tBusMappingKind kind) const;
   static u32 _getMappingKey(tBusMappingKind kind, u32 window);
   tBusWindowMapping* _findWindowMapping(tBusMappingKind kind, u32 window) const;
   i32 _addWindowMapping(tBusWindowMapping& mapping);
   tBusWindowMapping* _removeWindowMapping(tBusMappingKind kind, u32 window);

   /// A view that lies elsewhere than the window's bus address and reaches at least one byte.
   static bool _isWindowMapped(tBusWindowMapping const& mapping);

   i32 _mapWindow(tBusMappingKind kind, u32 window);
   i32 _locateWindow(tBusWindowMapping& mapping) const;
   i32 _makeView(tBusWindowMapping& mapping) const;
   void _unmapWindow(tBusMappingKind kind, u32 window);
   void _destroyMapping(tBusWindowMapping* mapping) const;
   i32 _mapAllWindows(tBusMappingKind kind);
   void _unmapAllWindows(tBusMappingKind kind);

   tBusWindowMapping* _acquireView(tBusMappingKind kind, u32 window, i32* status);
   void _releaseView(tBusMappingKind kind, u32 window);
   void _releaseAllReservations();

   bool _isSimulated() const;
   void _allocateSimulatedSpaces(i32* status);
   void _freeSimulatedSpaces();

   i32 _countStatus = kStatusSuccess;
   tSoup* _soup = nullptr;     ///< mappings and ingredients; null when it or its lock could not be made
   iSync* _soupLock = nullptr; ///< no lock of the bus manager, a device or a bus object is taken under it
};

/// The factories of the module's own flavours. Null when memory runs out.
tBusFlavor* _createBusFlavorPCI(iBus* bus, iDevice* device);
tBusFlavor* _createBusFlavorSimulated(iBus* bus, iDevice* device);
