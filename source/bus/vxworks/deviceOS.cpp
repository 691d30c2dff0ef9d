// The operating system's part of a device. VxWorks keeps no record of devices and drives no serial buses.
#include "bus/device/deviceServices.h"

i32 _osUpdateDeviceConfiguration(u32, tDeviceOSDescriptor*) { return kStatusSuccess; }

void tDevice::_setCurrentTransferRateOS(tDevice&, tDevEnumeratedAttributes, i32* status)
{
   tStatus{status}.set(kStatusNotSupported);
}

void tDevice::_getTOLVDeviceDescriptorOS(nQVTOLV100::iDescriptor*, i32* status)
{
   tStatus{status}.set(kStatusNotSupported);
}
