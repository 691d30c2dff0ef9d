// The objects that describe a request to a stream: one family for each kind of request, and in it one class for each
// bus and variant. The receiver tells them apart by their class identity. The module reads none of them; bus software
// derives from them to add what its requests carry.
#pragma once

#include <qvzor/classIdentity.h>
#include <qvzor/string.h>
#include <qvzor/vector.h>

#define QVZOR_PARAMETER_FAMILY(tClass)                                                                                 \
   class tClass {                                                                                                      \
      QVZOR_CLASS_IDENTITY(tClass, void);                                                                              \
      virtual ~tClass() = default;                                                                                     \
   }

#define QVZOR_PARAMETER(tClass, tBase)                                                                                 \
   class tClass : public tBase {                                                                                       \
      QVZOR_CLASS_IDENTITY(tClass, tBase);                                                                             \
   }

namespace nQVTOLV100 {

// Creating a stream.
QVZOR_PARAMETER_FAMILY(tStreamParameter);
QVZOR_PARAMETER(tAsynchronousStreamParameter1394, tStreamParameter);
QVZOR_PARAMETER(tIsochronousStreamParameter1394, tStreamParameter);
QVZOR_PARAMETER(tStreamParameterUSB, tStreamParameter);
QVZOR_PARAMETER(tBulkStreamParameterUSB, tStreamParameterUSB);
QVZOR_PARAMETER(tControlStreamParameterUSB, tStreamParameterUSB);
QVZOR_PARAMETER(tInterruptStreamParameterUSB, tStreamParameterUSB);
QVZOR_PARAMETER(tAsynchronousStreamParameterIPv4UDP, tStreamParameter);
QVZOR_PARAMETER(tAsynchronousStreamParameterIPv4TCP, tStreamParameter);

class tAsynchronousStreamParameterIPv4UDPMulticast : public tStreamParameter {
   QVZOR_CLASS_IDENTITY(tAsynchronousStreamParameterIPv4UDPMulticast, tStreamParameter);

   tSSVector<u32> groupAddresses;
   tSSVector<tSSBasicString<char>> interfaceNames;
};

// Making a transfer.
QVZOR_PARAMETER_FAMILY(tTransferParameter);
QVZOR_PARAMETER(tTransferParameter1394, tTransferParameter);
QVZOR_PARAMETER(tTransferParameterUSB, tTransferParameter);
QVZOR_PARAMETER(tTransferParameterUSBControl, tTransferParameterUSB);
QVZOR_PARAMETER(tTransferParameterUSBBulk, tTransferParameterUSB);
QVZOR_PARAMETER(tTransferParameterUSBInterrupt, tTransferParameterUSB);
QVZOR_PARAMETER(tTransferParameterIPv4UDPReceive, tTransferParameter);
QVZOR_PARAMETER(tTransferParameterIPv4UDPSend, tTransferParameter);
QVZOR_PARAMETER(tTransferParameterIPv4UDPEventReceive, tTransferParameter);
QVZOR_PARAMETER(tTransferParameterIPv4TCPReceive, tTransferParameter);
QVZOR_PARAMETER(tTransferParameterIPv4TCPSend, tTransferParameter);

// Describing an isochronous buffer.
QVZOR_PARAMETER_FAMILY(tIsochronousBufferParameter);
QVZOR_PARAMETER(tIsochronousBufferParameter1394, tIsochronousBufferParameter);

// Commanding an isochronous stream.
QVZOR_PARAMETER_FAMILY(tIsochronousCommandParameter);
QVZOR_PARAMETER(tIsochronousCommandParameterAttachBuffer1394, tIsochronousCommandParameter);
QVZOR_PARAMETER(tIsochronousCommandParameterDetachBuffer1394, tIsochronousCommandParameter);
QVZOR_PARAMETER(tIsochronousCommandParameterStart1394, tIsochronousCommandParameter);
QVZOR_PARAMETER(tIsochronousCommandParameterStop1394, tIsochronousCommandParameter);

// Reserving bus resources.
QVZOR_PARAMETER_FAMILY(tReserveParameter);
QVZOR_PARAMETER(tReserveParameterBandwidth1394, tReserveParameter);
QVZOR_PARAMETER(tReserveParameterChannel1394, tReserveParameter);
QVZOR_PARAMETER(tReserveParameterResources1394, tReserveParameter);

// Giving them back.
QVZOR_PARAMETER_FAMILY(tRelinquishParameter);
QVZOR_PARAMETER(tRelinquishParameterBandwidth1394, tRelinquishParameter);
QVZOR_PARAMETER(tRelinquishParameterChannel1394, tRelinquishParameter);
QVZOR_PARAMETER(tRelinquishParameterResources1394, tRelinquishParameter);

} // namespace nQVTOLV100

#undef QVZOR_PARAMETER
#undef QVZOR_PARAMETER_FAMILY
