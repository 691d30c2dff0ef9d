// USB descriptors of a fixed type that stand for one that bus software supplies, replaces or withdraws.
#pragma once

#include <qvzor/status.h>
#include <qvzor/streamDescriptors.h>

namespace nQVTOLV100 {

/// A proxy forwards every operation to its target, which it does not own. Without one it gives kStatusNotAvailable,
/// answers 0 and leaves its arguments alone.
template <typename tInterface>
class tDescriptorProxy : public tInterface {
public:
   virtual void setDescriptor(tInterface* target, i32& status)
   {
      if (status >= 0) _target = target;
   }

protected:
   /// True when an operation is to be forwarded.
   bool _ready(i32& status) const
   {
      if (!_target) status = mergeStatus(status, kStatusNotAvailable);
      return status >= 0;
   }

   tInterface* _target = nullptr;
};

class tUSBDeviceDescriptorProxy : public tDescriptorProxy<iUSBDeviceDescriptor> {
   QVZOR_CLASS_IDENTITY(tUSBDeviceDescriptorProxy, iUSBDeviceDescriptor);
   u32 get(tUSBDeviceAttributes attribute, i32& status) const override;
   void setActiveConfiguration(u32 configuration, i32& status) override;
   void populateActiveConfigurationDescriptor(iUSBConfigurationDescriptor& descriptor, i32& status) const override;
   void populateConfigurationDescriptor(u32 configuration, iUSBConfigurationDescriptor& descriptor,
                                        i32& status) const override;
   void populateStringDescriptor(u32 index, u32 languageID, iUSBStringDescriptor& descriptor,
                                 i32& status) const override;
   void submitConfiguration(iConfigurationCompleteObserver* observer, i32& status) override;
};

class tUSBConfigurationDescriptorProxy : public tDescriptorProxy<iUSBConfigurationDescriptor> {
   QVZOR_CLASS_IDENTITY(tUSBConfigurationDescriptorProxy, iUSBConfigurationDescriptor);

   /// What `getAlternateSettingCount` answers when it cannot forward.
   static constexpr i32 kSettingCountUnknown = -2;

   u32 get(tUSBConfigurationAttributes attribute, i32& status) const override;
   void setActiveInterfaceSetting(u32 interface, u32 setting, i32& status) override;
   i32 getAlternateSettingCount(u32 interface, i32& status) const override;
   void populateInterfaceDescriptor(u32 interface, u32 setting, iUSBInterfaceDescriptor& descriptor,
                                    i32& status) const override;
   void populateActiveInterfaceDescriptor(u32 interface, iUSBInterfaceDescriptor& descriptor,
                                          i32& status) const override;
   void populateStringDescriptor(u32 index, u32 languageID, iUSBStringDescriptor& descriptor,
                                 i32& status) const override;
   void getInterfaceAddresses(tSSVector<u32>& addresses, i32& status) const override;
};

class tUSBInterfaceDescriptorProxy : public tDescriptorProxy<iUSBInterfaceDescriptor> {
   QVZOR_CLASS_IDENTITY(tUSBInterfaceDescriptorProxy, iUSBInterfaceDescriptor);
   u32 get(tUSBInterfaceAttributes attribute, i32& status) const override;
   void populateEndpointDescriptor(u32 address, iUSBEndpointDescriptor& descriptor, i32& status) const override;
   void populateEndpointAddresses(tSSVector<u32>& addresses, i32& status) const override;
   void populateStringDescriptor(u32 index, u32 languageID, iUSBStringDescriptor& descriptor,
                                 i32& status) const override;
};

class tUSBEndpointDescriptorProxy : public tDescriptorProxy<iUSBEndpointDescriptor> {
   QVZOR_CLASS_IDENTITY(tUSBEndpointDescriptorProxy, iUSBEndpointDescriptor);
   u32 get(tUSBEndpointAttributes attribute, i32& status) const override;
   tUSBEndpointType getType(i32& status) const override;
};

class tUSBStringDescriptorProxy : public tDescriptorProxy<iUSBStringDescriptor> {
   QVZOR_CLASS_IDENTITY(tUSBStringDescriptorProxy, iUSBStringDescriptor);
   u32 getIndex(i32& status) const override;
   u32 getLanguageID(i32& status) const override;
   u32 getSizeInBytes(i32& status) const override;
   u16 const* getText(i32& status) const override;
};

} // namespace nQVTOLV100
