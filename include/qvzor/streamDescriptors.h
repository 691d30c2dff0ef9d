// What a USB or IEEE 1394 device says about itself. Bus software implements the USB interfaces; a `populate`
// operation points the descriptor that it is given, usually a proxy, at the one that was asked for.
#pragma once

#include <qvzor/classIdentity.h>
#include <qvzor/int64.h>
#include <qvzor/vector.h>

namespace nQVTOLV100 {

class iConfigurationCompleteObserver;

class iDescriptor {
   QVZOR_CLASS_IDENTITY(iDescriptor, void);
   virtual ~iDescriptor() = 0;
};

class t1394DeviceDescriptor : public iDescriptor {
   QVZOR_CLASS_IDENTITY(t1394DeviceDescriptor, iDescriptor);

   u64 getGUIDHost() const { return _guidHost; }
   void setGUIDHost(u64 const& guid) { _guidHost = guid; }

private:
   u64 _guidHost;
};

// The fields of the standard USB descriptors.
enum class tUSBDeviceAttributes : u32 {
   kUSBVersion,
   kClass,
   kSubclass,
   kProtocol,
   kMaxPacketSize,
   kVendorID,
   kProductID,
   kRelease,
   kManufacturerIndex,
   kProductIndex,
   kSerialNumberIndex,
   kConfigurationCount,
};
enum class tUSBConfigurationAttributes : u32 { kInterfaceCount, kValue, kStringIndex, kFlags, kMaxPower };
enum class tUSBInterfaceAttributes : u32 {
   kNumber,
   kAlternateSetting,
   kEndpointCount,
   kClass,
   kSubclass,
   kProtocol,
   kStringIndex,
};
enum class tUSBEndpointAttributes : u32 { kAddress, kFlags, kMaxPacketSize, kInterval };
enum class tUSBEndpointType : u32 { kControl, kIsochronous, kBulk, kInterrupt };

class iUSBStringDescriptor : public iDescriptor {
   QVZOR_CLASS_IDENTITY(iUSBStringDescriptor, iDescriptor);
   virtual u32 getIndex(i32& status) const = 0;
   virtual u32 getLanguageID(i32& status) const = 0;
   virtual u32 getSizeInBytes(i32& status) const = 0;

   /// UTF-16, not terminated.
   virtual u16 const* getText(i32& status) const = 0;
};

class iUSBEndpointDescriptor : public iDescriptor {
   QVZOR_CLASS_IDENTITY(iUSBEndpointDescriptor, iDescriptor);
   virtual u32 get(tUSBEndpointAttributes attribute, i32& status) const = 0;
   virtual tUSBEndpointType getType(i32& status) const = 0;
};

class iUSBInterfaceDescriptor : public iDescriptor {
   QVZOR_CLASS_IDENTITY(iUSBInterfaceDescriptor, iDescriptor);
   virtual u32 get(tUSBInterfaceAttributes attribute, i32& status) const = 0;
   virtual void populateEndpointDescriptor(u32 address, iUSBEndpointDescriptor& descriptor, i32& status) const = 0;
   virtual void populateEndpointAddresses(tSSVector<u32>& addresses, i32& status) const = 0;
   virtual void populateStringDescriptor(u32 index, u32 languageID, iUSBStringDescriptor& descriptor,
                                         i32& status) const = 0;
};

class iUSBConfigurationDescriptor : public iDescriptor {
   QVZOR_CLASS_IDENTITY(iUSBConfigurationDescriptor, iDescriptor);
   virtual u32 get(tUSBConfigurationAttributes attribute, i32& status) const = 0;
   virtual void setActiveInterfaceSetting(u32 interface, u32 setting, i32& status) = 0;
   virtual i32 getAlternateSettingCount(u32 interface, i32& status) const = 0;
   virtual void populateInterfaceDescriptor(u32 interface, u32 setting, iUSBInterfaceDescriptor& descriptor,
                                            i32& status) const = 0;
   virtual void populateActiveInterfaceDescriptor(u32 interface, iUSBInterfaceDescriptor& descriptor,
                                                  i32& status) const = 0;
   virtual void populateStringDescriptor(u32 index, u32 languageID, iUSBStringDescriptor& descriptor,
                                         i32& status) const = 0;
   virtual void getInterfaceAddresses(tSSVector<u32>& addresses, i32& status) const = 0;
};

class iUSBDeviceDescriptor : public iDescriptor {
   QVZOR_CLASS_IDENTITY(iUSBDeviceDescriptor, iDescriptor);
   virtual u32 get(tUSBDeviceAttributes attribute, i32& status) const = 0;
   virtual void setActiveConfiguration(u32 configuration, i32& status) = 0;
   virtual void populateActiveConfigurationDescriptor(iUSBConfigurationDescriptor& descriptor, i32& status) const = 0;
   virtual void populateConfigurationDescriptor(u32 configuration, iUSBConfigurationDescriptor& descriptor,
                                                i32& status) const = 0;
   virtual void populateStringDescriptor(u32 index, u32 languageID, iUSBStringDescriptor& descriptor,
                                         i32& status) const = 0;
   virtual void submitConfiguration(iConfigurationCompleteObserver* observer, i32& status) = 0;
};

} // namespace nQVTOLV100
