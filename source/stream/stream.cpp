#include <qvzor/status.h>
#include <qvzor/stream.h>
#include <qvzor/streamDescriptors.h>

namespace nQVTOLV100 {

iStream::~iStream() = default;
iAsynchronousStream::~iAsynchronousStream() = default;
iIsochronousStream::~iIsochronousStream() = default;
iTransferDescriptor::~iTransferDescriptor() = default;
iTransferCompleteObserver::~iTransferCompleteObserver() = default;
iConfigurationCompleteObserver::~iConfigurationCompleteObserver() = default;
iIsochronousBufferCompleteObserver::~iIsochronousBufferCompleteObserver() = default;
iIsochronousCommandCompleteObserver::~iIsochronousCommandCompleteObserver() = default;
iDescriptor::~iDescriptor() = default;
iStreamFactory::~iStreamFactory() = default;
nDeviceEvents::iObserverBusReset::~iObserverBusReset() = default;

iAsynchronousStream* tStreamFactoryUnsupported::createAsynchronousStream(tStreamParameter const&, iDevice*, i32& status)
{
   return tStatus{&status}.set(kStatusNotSupported, nullptr);
}

iIsochronousStream* tStreamFactoryUnsupported::createIsochronousStream(tStreamParameter const&, iDevice*, i32& status)
{
   return tStatus{&status}.set(kStatusNotSupported, nullptr);
}

void tStreamFactoryUnsupported::destroyStream(iStream*, i32&) {}

} // namespace nQVTOLV100
