// A device, as drivers see it. Devices are made, found and deleted through the device tree.
#pragma once

#include <qvzor/deviceAttributes.h>
#include <qvzor/status.h>
#include <qvzor/string.h>
#include <qvzor/vector.h>

class iBus;

namespace nQVTOLV100 {
class iAsynchronousStream;
class iDescriptor;
class iIsochronousStream;
class tStreamParameter;
} // namespace nQVTOLV100

/// Any task may call; the operations take the device's mutex, so interrupt handlers may not.
///
/// An index that the device lacks gives kWarningUnknownAttribute, a write to a read-only attribute
/// kWarningAttributeAccess. A read that fails answers 0, kCodeUnknown, kDevStringUnknown or an empty list. A value
/// that cannot be copied for lack of memory leaves the old one in place.
///
/// A driver may not write kDevIsochronousBytesPerFrame: the write answers kWarningAttributeAccess and stores nothing.
/// kDevSlotPath and kDevSlotPathUniquifier take writes only until the device is first inserted; from then on, also
/// after a removal, a write answers kStatusInvalidAttribute and stores nothing. kDevCurrentTransferSpeed refuses a
/// write with kStatusNotSupported on any bus but PCI and USB, and a write of kDevZantRetry is ignored, with no warning,
/// once an INF file has set it.
///
/// Others only look read-only. kDevHandle takes a write, yet the tree goes on knowing the device by the handle that
/// `getMasterObject` answers. A write of kDevActualVendorNumber or kDevActualProductNumber also sets kDevVendorNumber
/// (0 for the maker's own PCI devices) or kDevProductNumber. kDevDefaultConfiguration takes kConfigurationNone,
/// kConfigurationInitialize and kConfigurationInitialize2, which change the settings that no INF file has set.
class iDevice {
public:
   virtual void set(tDevAttribute32Bit index, u32 const& value, i32* status) = 0;
   virtual void set(tDevAttributeEnumerated index, tDevEnumeratedAttributes const& value, i32* status) = 0;
   virtual void set(tDevAttributeSignal index, tSSVector<tDevSignal> const& value, i32* status) = 0;
   virtual void set(tDevAttributeAddress index, tSSVector<tDevAddress> const& value, i32* status) = 0;

   /// Keeps a copy of the bytes. A null pointer or a size of 0 removes the attribute.
   virtual void set(tDevAttributeOS code, u32 size, void* bytes, i32* status) = 0;

   /// Keeps a copy of the record under a key below kUserDataKeyLimit; null removes it. A kUserDataPersistent record
   /// is also written to a file, and returns whenever the same physical device is inserted.
   ///
   /// When that file could not be read as the device was inserted, the device gets its records at the next call of
   /// this, `get` or a search by user data. Until the file can be read, both fail with the file's status, such as
   /// kStatusFileReadFailed or kStatusFileOpenFailed, for every key and kind of record: a record that is missing would
   /// read as none, and one that is set could replace a stored one unseen. OS attributes are not held up.
   virtual void set(u32 key, tDevUserData const* record, i32* status) = 0;

   /// A copy of the bytes, which the caller frees; null and kWarningUnknownAttribute when there are none.
   virtual void* get(tDevAttributeOS code, i32* status) = 0;

   virtual u32 get(tDevAttribute32Bit index, i32* status = nullptr) = 0;
   virtual tDevEnumeratedAttributes get(tDevAttributeEnumerated index, i32* status = nullptr) = 0;
   virtual tSSVector<tDevSignal> get(tDevAttributeSignal index, i32* status) = 0;
   virtual tSSVector<tDevAddress> get(tDevAttributeAddress index, i32* status) = 0;

   /// A copy of the record, which the caller frees; null and kWarningUnknownAttribute when there is none. Fails while
   /// the device's stored records cannot be read, as `set` says.
   virtual tDevUserData* get(u32 key, i32* status) = 0;

   /// The handle that the tree gave the device.
   virtual u32 getMasterObject() = 0;

   virtual ~iDevice();

   /// One more reference to the device's bus object, which is made on first use.
   virtual iBus* newBusObject(i32* status) = 0;

   /// Gives the reference back and clears the pointer. kStatusInvalidParameter for another device's bus object.
   virtual void deleteBusObject(iBus*& bus, i32* status) = 0;

   virtual void setString(tDevAttributeString index, tSSBasicString<char> const& value, i32* status) = 0;
   virtual void getString(tDevAttributeString index, tSSBasicString<char>& value, i32* status) = 0;
   virtual void setVectorChar(tDevAttributeVectorChar index, tSSVector<char> const& value, i32* status) = 0;
   virtual tSSVector<char> getVectorChar(tDevAttributeVectorChar index, i32* status) = 0;

   /// Streams come from the factory that the device gets when it is inserted; before that, kStatusNotAvailable.
   /// No bus of this platform has streams: creating one gives kStatusNotSupported.
   virtual nQVTOLV100::iAsynchronousStream* createAsynchronousStream(nQVTOLV100::tStreamParameter const& parameter,
                                                                     i32* status) = 0;
   virtual nQVTOLV100::iIsochronousStream* createIsochronousStream(nQVTOLV100::tStreamParameter const& parameter,
                                                                   i32* status) = 0;
   virtual void destroyAsynchronousStream(nQVTOLV100::iAsynchronousStream* stream, i32* status) = 0;
   virtual void destroyIsochronousStream(nQVTOLV100::iIsochronousStream* stream, i32* status) = 0;

   /// Observers of this device alone. The one key is nQVTOLV100::nDeviceEvents::kEventBusReset, whose observers are
   /// iObserverBusReset; any other gives kStatusInvalidValue, as does removing a stranger, and a null observer gives
   /// kStatusInvalidObject. An observer that is added twice is called twice.
   virtual void addObserver(u32 key, void* observer, i32* status) = 0;
   virtual void removeObserver(u32 key, void* observer, i32* status) = 0;

   /// kStatusNotSupported on this platform.
   virtual void getTOLVDeviceDescriptor(nQVTOLV100::iDescriptor* descriptor, i32* status) = 0;

   /// Appends a description for people to read, one attribute after the other.
   virtual void toString(tSSBasicString<char>& text, i32* status) = 0;
};

/// A list as the plain functions pass it: this header and, in the same block, `count` entries.
struct tDevSignalList {
   u32 count;

   tDevSignal* entries() { return reinterpret_cast<tDevSignal*>(this + 1); }
   tDevSignal const* entries() const { return reinterpret_cast<tDevSignal const*>(this + 1); }
};

struct tDevAddressList {
   u32 count;
   u32 reserved;

   tDevAddress* entries() { return reinterpret_cast<tDevAddress*>(this + 1); }
   tDevAddress const* entries() const { return reinterpret_cast<tDevAddress const*>(this + 1); }
};

// The caller frees every block that one of these returns, with `memDelete` (or `delete` inside a module).
extern "C" {
u32 iDevice_getU32(iDevice* device, tDevAttribute32Bit index, i32* status);
tDevEnumeratedAttributes iDevice_getEnumerated(iDevice* device, tDevAttributeEnumerated index, i32* status);
tDevSignalList* iDevice_getSignal(iDevice* device, tDevAttributeSignal index, i32* status);
tDevAddressList* iDevice_getAddress(iDevice* device, tDevAttributeAddress index, i32* status);
char* iDevice_getString(iDevice* device, tDevAttributeString index, i32* status);
void* iDevice_getOS(iDevice* device, tDevAttributeOS code, i32* status);
tDevUserData* iDevice_getUserData(iDevice* device, u32 key, i32* status);
u32 iDevice_getMasterObject(iDevice* device);

void iDevice_setU32(iDevice* device, tDevAttribute32Bit index, u32 value, i32* status);
void iDevice_setEnumerated(iDevice* device, tDevAttributeEnumerated index, tDevEnumeratedAttributes value, i32* status);
void iDevice_setSignal(iDevice* device, tDevAttributeSignal index, tDevSignalList const* list, i32* status);
void iDevice_setAddress(iDevice* device, tDevAttributeAddress index, tDevAddressList const* list, i32* status);
void iDevice_setOS(iDevice* device, tDevAttributeOS code, u32 size, void* bytes, i32* status);
void iDevice_setUserData(iDevice* device, u32 key, tDevUserData const* record, i32* status);

/// Copies as much of the description as fits into `*size` bytes, and leaves in `*size` what all of it needs. A null
/// buffer with a size of 0 only asks for that.
void iDevice_toString(iDevice* device, char* buffer, u32* size, i32* status);
}
