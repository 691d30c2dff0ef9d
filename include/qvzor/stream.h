// Streams and transfers, through which a driver talks to the software that owns a USB, IEEE 1394 or IPv4 device.
//
// The module only declares these interfaces: bus software implements them, and says who may call. A status is passed
// by reference, under the usual rules.
#pragma once

#include <qvzor/streamParameters.h>

class iDevice;

namespace nQVTOLV100 {

/// Whatever a driver wants handed back with a notification.
class iObserverContext {
   QVZOR_CLASS_IDENTITY(iObserverContext, void);
   virtual ~iObserverContext() = default;
};

/// One request on an asynchronous stream.
class iTransferDescriptor {
   QVZOR_CLASS_IDENTITY(iTransferDescriptor, void);
   virtual ~iTransferDescriptor() = 0;
   virtual void setBuffer(void* buffer, u32 size, i32& status) = 0;
   virtual void* getBuffer(i32& status) const = 0;
   virtual u32 getBytesTransferred(i32& status) const = 0;
   virtual i32 getCompletionStatus(i32& status) const = 0;
};

class iTransferCompleteObserver {
   QVZOR_CLASS_IDENTITY(iTransferCompleteObserver, void);
   virtual ~iTransferCompleteObserver() = 0;
   virtual void observeTransferComplete(iTransferDescriptor& transfer, iObserverContext* context, i32& status) = 0;
};

class iConfigurationCompleteObserver {
   QVZOR_CLASS_IDENTITY(iConfigurationCompleteObserver, void);
   virtual ~iConfigurationCompleteObserver() = 0;
   virtual void observeConfigurationComplete(i32 completionStatus, i32& status) = 0;
};

class iIsochronousBufferCompleteObserver {
   QVZOR_CLASS_IDENTITY(iIsochronousBufferCompleteObserver, void);
   virtual ~iIsochronousBufferCompleteObserver() = 0;
   virtual void observeBufferComplete(tIsochronousBufferParameter const& buffer, iObserverContext* context,
                                      i32& status) = 0;
};

class iIsochronousCommandCompleteObserver {
   QVZOR_CLASS_IDENTITY(iIsochronousCommandCompleteObserver, void);
   virtual ~iIsochronousCommandCompleteObserver() = 0;
   virtual void observeCommandComplete(tIsochronousCommandParameter const& command, iObserverContext* context,
                                       i32& status) = 0;
};

class iStream {
   QVZOR_CLASS_IDENTITY(iStream, void);
   virtual ~iStream() = 0;
   virtual void open(i32& status) = 0;
   virtual void close(i32& status) = 0;
   virtual void reserve(tReserveParameter& resources, i32& status) = 0;
   virtual void relinquish(tRelinquishParameter const& resources, i32& status) = 0;
};

class iAsynchronousStream : public iStream {
   QVZOR_CLASS_IDENTITY(iAsynchronousStream, iStream);
   ~iAsynchronousStream() override = 0;
   virtual iTransferDescriptor* createTransfer(tTransferParameter const& parameter, i32& status) = 0;
   virtual void destroyTransfer(iTransferDescriptor* transfer, i32& status) = 0;
   virtual void submitTransfer(iTransferDescriptor& transfer, iTransferCompleteObserver* observer,
                               iObserverContext* context, i32& status) = 0;
   virtual void waitForTransfer(iTransferDescriptor& transfer, u32 timeoutMs, i32& status) = 0;
   virtual void cancelTransfer(iTransferDescriptor& transfer, i32& status) = 0;
   virtual void cancelAllTransfers(i32& status) = 0;
   virtual u32 read(tTransferParameter const& parameter, void* buffer, u32 size, u32 timeoutMs, i32& status) = 0;
   virtual u32 write(tTransferParameter const& parameter, void const* buffer, u32 size, u32 timeoutMs, i32& status) = 0;
   virtual u32 getMaximumTransferSize(i32& status) const = 0;
   virtual void reset(i32& status) = 0;
};

class iIsochronousStream : public iStream {
   QVZOR_CLASS_IDENTITY(iIsochronousStream, iStream);
   ~iIsochronousStream() override = 0;
   virtual void submitBuffer(tIsochronousBufferParameter const& buffer, iIsochronousBufferCompleteObserver* observer,
                             iObserverContext* context, i32& status) = 0;
   virtual void submitCommand(tIsochronousCommandParameter const& command,
                              iIsochronousCommandCompleteObserver* observer, iObserverContext* context,
                              i32& status) = 0;
};

/// Makes the streams of one device.
class iStreamFactory {
public:
   virtual ~iStreamFactory();
   virtual iAsynchronousStream* createAsynchronousStream(tStreamParameter const& parameter, iDevice* device,
                                                         i32& status) = 0;
   virtual iIsochronousStream* createIsochronousStream(tStreamParameter const& parameter, iDevice* device,
                                                       i32& status) = 0;
   virtual void destroyStream(iStream* stream, i32& status) = 0;
};

/// The factory of a device that has no streams: creating one gives null and kStatusNotSupported.
class tStreamFactoryUnsupported : public iStreamFactory {
public:
   iAsynchronousStream* createAsynchronousStream(tStreamParameter const& parameter, iDevice* device,
                                                 i32& status) override;
   iIsochronousStream* createIsochronousStream(tStreamParameter const& parameter, iDevice* device,
                                               i32& status) override;
   void destroyStream(iStream* stream, i32& status) override;
};

namespace nDeviceEvents {

/// The key for `iDevice::addObserver`.
inline constexpr u32 kEventBusReset = 128;

/// Hears that a device's bus was reset. It is called with interrupts locked, and must neither block nor allocate.
class iObserverBusReset {
public:
   virtual ~iObserverBusReset() = 0;
   virtual void observeBusReset(iDevice* device, u32 data, i32* status) = 0;
};

} // namespace nDeviceEvents
} // namespace nQVTOLV100
