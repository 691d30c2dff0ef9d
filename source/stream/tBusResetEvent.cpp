#include <qvzor/core/tBusResetEvent.h>

#include <cstring>

namespace nQVTOLV100::nDeviceEvents {

void tBusResetMemento::serialize(u8* buffer, u32 size, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (_acceptsBuffer(buffer, size, status)) std::memcpy(buffer, &_words, sizeof _words);
}

void tBusResetMemento::reconstruct(u8* buffer, u32 size, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (_acceptsBuffer(buffer, size, status)) std::memcpy(&_words, buffer, sizeof _words);
}

void tBusResetMemento::combineData(iMemento*) {}

void tBusResetVisitor::visit(void* observer, i32* status)
{
   if (tStatus{status}.failed()) return;

   auto const& reset = static_cast<tBusResetMemento const&>(*_memento);
   static_cast<iObserverBusReset*>(observer)->observeBusReset(reset.getDevice(), reset.getData(), status);
}

} // namespace nQVTOLV100::nDeviceEvents
