// The one definition of every class identity, and of the casts that compare them.
#include <qvzor/stream.h>
#include <qvzor/streamDescriptors.h>
#include <qvzor/usbDescriptorProxies.h>

namespace nQVTOLV100 {
namespace {

/// Inheritance is single throughout, so the address of an object is the same as any of its classes.
template <typename tClass>
bool isA(void* const* identity)
{
   if constexpr (std::is_void_v<tClass>)
      return false;
   else
      return identity == &tClass::___classID || isA<typename tClass::tIdentityBase>(identity);
}

} // namespace

// The word is writable so that no linker folds two of them into one.
#define DEFINE_IDENTITY(tClass)                                                                                        \
   void* tClass::___CPPKRLCast(tClass* object, void* const* identity)                                                  \
   {                                                                                                                   \
      return isA<tClass>(identity) ? object : nullptr;                                                                 \
   }                                                                                                                   \
   void const* tClass::___CPPKRLCast(tClass const* object, void* const* identity)                                      \
   {                                                                                                                   \
      return isA<tClass>(identity) ? object : nullptr;                                                                 \
   }                                                                                                                   \
   void* tClass::___CPPKRLDynamicCast(void* const* identity) { return ___CPPKRLCast(this, identity); }                 \
   void const* tClass::___CPPKRLDynamicCast(void* const* identity) const { return ___CPPKRLCast(this, identity); }     \
   void* tClass::___classID = nullptr

DEFINE_IDENTITY(iStream);
DEFINE_IDENTITY(iAsynchronousStream);
DEFINE_IDENTITY(iIsochronousStream);
DEFINE_IDENTITY(iTransferDescriptor);
DEFINE_IDENTITY(iObserverContext);
DEFINE_IDENTITY(iTransferCompleteObserver);
DEFINE_IDENTITY(iConfigurationCompleteObserver);
DEFINE_IDENTITY(iIsochronousBufferCompleteObserver);
DEFINE_IDENTITY(iIsochronousCommandCompleteObserver);

DEFINE_IDENTITY(tStreamParameter);
DEFINE_IDENTITY(tAsynchronousStreamParameter1394);
DEFINE_IDENTITY(tIsochronousStreamParameter1394);
DEFINE_IDENTITY(tStreamParameterUSB);
DEFINE_IDENTITY(tBulkStreamParameterUSB);
DEFINE_IDENTITY(tControlStreamParameterUSB);
DEFINE_IDENTITY(tInterruptStreamParameterUSB);
DEFINE_IDENTITY(tAsynchronousStreamParameterIPv4UDP);
DEFINE_IDENTITY(tAsynchronousStreamParameterIPv4TCP);
DEFINE_IDENTITY(tAsynchronousStreamParameterIPv4UDPMulticast);

DEFINE_IDENTITY(tTransferParameter);
DEFINE_IDENTITY(tTransferParameter1394);
DEFINE_IDENTITY(tTransferParameterUSB);
DEFINE_IDENTITY(tTransferParameterUSBControl);
DEFINE_IDENTITY(tTransferParameterUSBBulk);
DEFINE_IDENTITY(tTransferParameterUSBInterrupt);
DEFINE_IDENTITY(tTransferParameterIPv4UDPReceive);
DEFINE_IDENTITY(tTransferParameterIPv4UDPSend);
DEFINE_IDENTITY(tTransferParameterIPv4UDPEventReceive);
DEFINE_IDENTITY(tTransferParameterIPv4TCPReceive);
DEFINE_IDENTITY(tTransferParameterIPv4TCPSend);

DEFINE_IDENTITY(tIsochronousBufferParameter);
DEFINE_IDENTITY(tIsochronousBufferParameter1394);

DEFINE_IDENTITY(tIsochronousCommandParameter);
DEFINE_IDENTITY(tIsochronousCommandParameterAttachBuffer1394);
DEFINE_IDENTITY(tIsochronousCommandParameterDetachBuffer1394);
DEFINE_IDENTITY(tIsochronousCommandParameterStart1394);
DEFINE_IDENTITY(tIsochronousCommandParameterStop1394);

DEFINE_IDENTITY(tReserveParameter);
DEFINE_IDENTITY(tReserveParameterBandwidth1394);
DEFINE_IDENTITY(tReserveParameterChannel1394);
DEFINE_IDENTITY(tReserveParameterResources1394);

DEFINE_IDENTITY(tRelinquishParameter);
DEFINE_IDENTITY(tRelinquishParameterBandwidth1394);
DEFINE_IDENTITY(tRelinquishParameterChannel1394);
DEFINE_IDENTITY(tRelinquishParameterResources1394);

DEFINE_IDENTITY(iDescriptor);
DEFINE_IDENTITY(t1394DeviceDescriptor);
DEFINE_IDENTITY(iUSBDeviceDescriptor);
DEFINE_IDENTITY(iUSBConfigurationDescriptor);
DEFINE_IDENTITY(iUSBInterfaceDescriptor);
DEFINE_IDENTITY(iUSBEndpointDescriptor);
DEFINE_IDENTITY(iUSBStringDescriptor);
DEFINE_IDENTITY(tUSBDeviceDescriptorProxy);
DEFINE_IDENTITY(tUSBConfigurationDescriptorProxy);
DEFINE_IDENTITY(tUSBInterfaceDescriptorProxy);
DEFINE_IDENTITY(tUSBEndpointDescriptorProxy);
DEFINE_IDENTITY(tUSBStringDescriptorProxy);

} // namespace nQVTOLV100
