#include <qvzor/usbDescriptorProxies.h>

namespace nQVTOLV100 {

u32 tUSBDeviceDescriptorProxy::get(tUSBDeviceAttributes attribute, i32& status) const
{
   return _ready(status) ? _target->get(attribute, status) : 0;
}

void tUSBDeviceDescriptorProxy::setActiveConfiguration(u32 configuration, i32& status)
{
   if (_ready(status)) _target->setActiveConfiguration(configuration, status);
}

void tUSBDeviceDescriptorProxy::populateActiveConfigurationDescriptor(iUSBConfigurationDescriptor& descriptor,
                                                                      i32& status) const
{
   if (_ready(status)) _target->populateActiveConfigurationDescriptor(descriptor, status);
}

void tUSBDeviceDescriptorProxy::populateConfigurationDescriptor(u32 configuration,
                                                                iUSBConfigurationDescriptor& descriptor,
                                                                i32& status) const
{
   if (_ready(status)) _target->populateConfigurationDescriptor(configuration, descriptor, status);
}

void tUSBDeviceDescriptorProxy::populateStringDescriptor(u32 index, u32 languageID, iUSBStringDescriptor& descriptor,
                                                         i32& status) const
{
   if (_ready(status)) _target->populateStringDescriptor(index, languageID, descriptor, status);
}

void tUSBDeviceDescriptorProxy::submitConfiguration(iConfigurationCompleteObserver* observer, i32& status)
{
   if (_ready(status)) _target->submitConfiguration(observer, status);
}

u32 tUSBConfigurationDescriptorProxy::get(tUSBConfigurationAttributes attribute, i32& status) const
{
   return _ready(status) ? _target->get(attribute, status) : 0;
}

void tUSBConfigurationDescriptorProxy::setActiveInterfaceSetting(u32 interface, u32 setting, i32& status)
{
   if (_ready(status)) _target->setActiveInterfaceSetting(interface, setting, status);
}

i32 tUSBConfigurationDescriptorProxy::getAlternateSettingCount(u32 interface, i32& status) const
{
   return _ready(status) ? _target->getAlternateSettingCount(interface, status) : kSettingCountUnknown;
}

void tUSBConfigurationDescriptorProxy::populateInterfaceDescriptor(u32 interface, u32 setting,
                                                                   iUSBInterfaceDescriptor& descriptor,
                                                                   i32& status) const
{
   if (_ready(status)) _target->populateInterfaceDescriptor(interface, setting, descriptor, status);
}

void tUSBConfigurationDescriptorProxy::populateActiveInterfaceDescriptor(u32 interface,
                                                                         iUSBInterfaceDescriptor& descriptor,
                                                                         i32& status) const
{
   if (_ready(status)) _target->populateActiveInterfaceDescriptor(interface, descriptor, status);
}

void tUSBConfigurationDescriptorProxy::populateStringDescriptor(u32 index, u32 languageID,
                                                                iUSBStringDescriptor& descriptor, i32& status) const
{
   if (_ready(status)) _target->populateStringDescriptor(index, languageID, descriptor, status);
}

void tUSBConfigurationDescriptorProxy::getInterfaceAddresses(tSSVector<u32>& addresses, i32& status) const
{
   if (_ready(status)) _target->getInterfaceAddresses(addresses, status);
}

u32 tUSBInterfaceDescriptorProxy::get(tUSBInterfaceAttributes attribute, i32& status) const
{
   return _ready(status) ? _target->get(attribute, status) : 0;
}

void tUSBInterfaceDescriptorProxy::populateEndpointDescriptor(u32 address, iUSBEndpointDescriptor& descriptor,
                                                              i32& status) const
{
   if (_ready(status)) _target->populateEndpointDescriptor(address, descriptor, status);
}

void tUSBInterfaceDescriptorProxy::populateEndpointAddresses(tSSVector<u32>& addresses, i32& status) const
{
   if (_ready(status)) _target->populateEndpointAddresses(addresses, status);
}

void tUSBInterfaceDescriptorProxy::populateStringDescriptor(u32 index, u32 languageID, iUSBStringDescriptor& descriptor,
                                                            i32& status) const
{
   if (_ready(status)) _target->populateStringDescriptor(index, languageID, descriptor, status);
}

u32 tUSBEndpointDescriptorProxy::get(tUSBEndpointAttributes attribute, i32& status) const
{
   return _ready(status) ? _target->get(attribute, status) : 0;
}

tUSBEndpointType tUSBEndpointDescriptorProxy::getType(i32& status) const
{
   return _ready(status) ? _target->getType(status) : tUSBEndpointType{};
}

u32 tUSBStringDescriptorProxy::getIndex(i32& status) const { return _ready(status) ? _target->getIndex(status) : 0; }

u32 tUSBStringDescriptorProxy::getLanguageID(i32& status) const
{
   return _ready(status) ? _target->getLanguageID(status) : 0;
}

u32 tUSBStringDescriptorProxy::getSizeInBytes(i32& status) const
{
   return _ready(status) ? _target->getSizeInBytes(status) : 0;
}

u16 const* tUSBStringDescriptorProxy::getText(i32& status) const
{
   return _ready(status) ? _target->getText(status) : nullptr;
}

} // namespace nQVTOLV100
