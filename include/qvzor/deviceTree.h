// The tree of all devices: where a driver finds its own, and hears of them coming and going.
#pragma once

#include <qvzor/device.h>
#include <qvzor/deviceEvents.h>

/// No device has this handle, nor 0.
inline constexpr u32 kNoDeviceHandle = 0xFFFFFFFF;

/// Any task may call; the operations take mutexes, so interrupt handlers may not. Those that wait for observers do so
/// without a time limit, but never for the caller: not where the calling task is itself an observer or enumerator
/// that is still to finish with what they wait for, nor where another such task waits for the caller in turn. A
/// request of a device then gives kStatusInUse at once, and a withdrawal does not wait for those calls.
///
/// Insertions, removals and the stop and power requests of the bus software take turns where their devices overlap:
/// each waits until the other's observers have heard it, so that they end as they would one after the other. So an
/// observer that inserts or removes a device of the event that it hears, or one above or below it, gets
/// kStatusInUse too.
class iDeviceTree {
public:
   enum tFindMode : u32 {
      kFindAncestors = 0, ///< Nearest first.
      kFindParent = 1,
      kFindSiblings = 2,    ///< Newest first.
      kFindChildren = 3,    ///< Newest first. Without a start, the root alone.
      kFindDescendants = 4, ///< Each before its parent. Without a start, the whole tree.
   };

   /// Null until the bus manager has built the tree.
   static iDeviceTree* getDeviceTree();

   /// The observer hears of events raised later only. kStatusInvalidValue for what cannot be observed,
   /// kStatusInvalidObject for a null observer.
   virtual void addObserver(tDevObserverSpecification const& specification, i32* status) = 0;

   /// Deletes a device that is not in the tree, with the devices that were removed along with it, and clears the
   /// pointer. Their bus objects stay valid but answer kStatusDefunct. A device in the tree is left alone, and so is
   /// the pointer; likewise where the deletion would wait for the caller, as from an observer of their DMA channels.
   virtual void deleteDeviceObject(iDevice*& device) = 0;

   /// Puts the device under its bridge, raises kEventStarted and runs the enumerator of its bus. The bridge is the
   /// device whose kDevBridgeType, kDevBridgeNumber and kDevBridgedBusMarker equal this one's kDevBusType,
   /// kDevBusNumber and kDevOwnBusMarker; with a null `parent` the tree looks for it.
   ///
   /// A PCI function without a bridge gets a new host bridge, or is left out, with no error, if it does not answer.
   /// Otherwise no bridge gives kStatusNotPresent, several kStatusAmbiguous, and a `parent` that does not fit
   /// kStatusInvalidHandle. kStatusStartRefused when an observer refused the device.
   virtual void insertDeviceObject(iDevice* device, iDevice const* parent, i32* status) = 0;

   /// Takes the device out, with all below it, and raises kEventRemoved and kEventStopped, children first. It can be
   /// inserted again or deleted. kStatusNotAvailable for a device that is not in the tree. kStatusInUse from an
   /// observer whose event is being told for the device or one below it, or from the enumerator of such a device.
   virtual void removeDeviceObject(iDevice* device, i32* status) = 0;

   /// Returns once the observer is no longer being called, and is called no more. The calls that the caller itself
   /// would still make, and those of a task that waits for the caller, are left out; one already under way on another
   /// task runs to its end. kStatusInvalidValue when it is not filed.
   virtual void removeObserver(tDevObserverSpecification const& specification, i32* status) = 0;

   /// A device outside the tree, to be inserted or to serve as a pattern. Null when memory runs out.
   virtual iDevice* newDeviceObject() = 0;

   /// The relatives of `start` that have every attribute and user-data record that was written on `pattern`. A null
   /// pattern matches all and a null start is the root. Nothing keeps another thread from removing what was found.
   virtual tSSVector<iDevice*> findDeviceObjects(tFindMode mode, iDevice const* pattern, iDevice const* start,
                                                 i32* status) = 0;

   virtual ~iDeviceTree();

   /// Files all or none. Observers of kEventInserted and kEventStarted are told at once of the devices that are there
   /// already, parents first, and of each device once; they cannot refuse those.
   virtual void addObservers(tSSVector<tDevObserverSpecification const*> const& specifications, i32* status) = 0;

   /// As `removeObserver`, but skips what is not filed.
   virtual void removeObservers(tSSVector<tDevObserverSpecification const*> const& specifications, i32* status) = 0;

   /// kStatusNotPresent unless the handle names a device in the tree; kStatusInvalidHandle for kNoDeviceHandle.
   virtual iDevice* retrieveDeviceObject(u32 deviceHandle, i32* status) = 0;

   /// Appends the description of every device, each followed by a line of hyphens.
   virtual void toString(tSSBasicString<char>& text, i32* status) = 0;
};

/// A search's result as the plain function returns it: this header and, in the same block, `count` devices.
struct alignas(iDevice*) tDeviceList {
   u32 count;

   iDevice** entries() { return reinterpret_cast<iDevice**>(this + 1); }
   iDevice* const* entries() const { return reinterpret_cast<iDevice* const*>(this + 1); }
};

// A null tree gives kStatusInvalidObject.
extern "C" {
iDeviceTree* iDeviceTree_getDeviceTree();
iDevice* iDeviceTree_newDeviceObject(iDeviceTree* tree);
void iDeviceTree_insertDeviceObject(iDeviceTree* tree, iDevice* device, iDevice const* parent, i32* status);
void iDeviceTree_removeDeviceObject(iDeviceTree* tree, iDevice* device, i32* status);

/// Clears the pointer also when the device lives on in the tree.
void iDeviceTree_deleteDeviceObject(iDeviceTree* tree, iDevice** device);

/// The caller frees the block, which is empty after a bad mode or start. Null when memory runs out.
tDeviceList* iDeviceTree_findDeviceObjects(iDeviceTree* tree, iDeviceTree::tFindMode mode, iDevice const* pattern,
                                           iDevice const* start, i32* status);

/// The buffer and its size work as for `iDevice_toString`.
void iDeviceTree_toString(iDeviceTree* tree, char* buffer, u32* size, i32* status);
}
