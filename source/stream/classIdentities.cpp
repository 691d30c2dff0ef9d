// The one definition of every class identity. The words are writable so that no linker folds two of them into one.
#include <qvzor/stream.h>
#include <qvzor/streamDescriptors.h>
#include <qvzor/usbDescriptorProxies.h>

namespace nQVTOLV100 {

void* iStream::___classID;
void* iAsynchronousStream::___classID;
void* iIsochronousStream::___classID;
void* iTransferDescriptor::___classID;
void* iObserverContext::___classID;
void* iTransferCompleteObserver::___classID;
void* iConfigurationCompleteObserver::___classID;
void* iIsochronousBufferCompleteObserver::___classID;
void* iIsochronousCommandCompleteObserver::___classID;

void* tStreamParameter::___classID;
void* tAsynchronousStreamParameter1394::___classID;
void* tIsochronousStreamParameter1394::___classID;
void* tStreamParameterUSB::___classID;
void* tBulkStreamParameterUSB::___classID;
void* tControlStreamParameterUSB::___classID;
void* tInterruptStreamParameterUSB::___classID;
void* tAsynchronousStreamParameterIPv4UDP::___classID;
void* tAsynchronousStreamParameterIPv4TCP::___classID;
void* tAsynchronousStreamParameterIPv4UDPMulticast::___classID;

void* tTransferParameter::___classID;
void* tTransferParameter1394::___classID;
void* tTransferParameterUSB::___classID;
void* tTransferParameterUSBControl::___classID;
void* tTransferParameterUSBBulk::___classID;
void* tTransferParameterUSBInterrupt::___classID;
void* tTransferParameterIPv4UDPReceive::___classID;
void* tTransferParameterIPv4UDPSend::___classID;
void* tTransferParameterIPv4UDPEventReceive::___classID;
void* tTransferParameterIPv4TCPReceive::___classID;
void* tTransferParameterIPv4TCPSend::___classID;

void* tIsochronousBufferParameter::___classID;
void* tIsochronousBufferParameter1394::___classID;

void* tIsochronousCommandParameter::___classID;
void* tIsochronousCommandParameterAttachBuffer1394::___classID;
void* tIsochronousCommandParameterDetachBuffer1394::___classID;
void* tIsochronousCommandParameterStart1394::___classID;
void* tIsochronousCommandParameterStop1394::___classID;

void* tReserveParameter::___classID;
void* tReserveParameterBandwidth1394::___classID;
void* tReserveParameterChannel1394::___classID;
void* tReserveParameterResources1394::___classID;

void* tRelinquishParameter::___classID;
void* tRelinquishParameterBandwidth1394::___classID;
void* tRelinquishParameterChannel1394::___classID;
void* tRelinquishParameterResources1394::___classID;

void* iDescriptor::___classID;
void* t1394DeviceDescriptor::___classID;
void* iUSBDeviceDescriptor::___classID;
void* iUSBConfigurationDescriptor::___classID;
void* iUSBInterfaceDescriptor::___classID;
void* iUSBEndpointDescriptor::___classID;
void* iUSBStringDescriptor::___classID;
void* tUSBDeviceDescriptorProxy::___classID;
void* tUSBConfigurationDescriptorProxy::___classID;
void* tUSBInterfaceDescriptorProxy::___classID;
void* tUSBEndpointDescriptorProxy::___classID;
void* tUSBStringDescriptorProxy::___classID;

} // namespace nQVTOLV100
