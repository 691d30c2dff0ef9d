// A driver that makes objects of the stream component for another module to look at.
#include <qvzor/streamParameters.h>
#include <qvzor/usbDescriptorProxies.h>

using namespace nQVTOLV100;

extern "C" {

tStreamParameter* streamClientNewBulkParameter() { return new tBulkStreamParameterUSB; }
iDescriptor* streamClientNewConfigurationProxy() { return new tUSBConfigurationDescriptorProxy; }

tStreamParameter* streamClientNewMulticastParameter()
{
   auto* const parameter = new tAsynchronousStreamParameterIPv4UDPMulticast;
   if (!parameter) return nullptr;

   parameter->groupAddresses.push_back(0xE0000001);
   for (char const* name : {"first", "second", "third"}) parameter->interfaceNames.push_back(name);
   return parameter;
}
}
