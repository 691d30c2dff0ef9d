#include "bus/events/deviceMementos.h"

#include <qvzor/core/tBusManager.h>
#include <qvzor/core/tDevice.h>
#include <qvzor/core/tDeviceTree.h>

namespace nQVZOR170::nDeviceEvents {
namespace {

constexpr u32 kCodeOffset = 0;
constexpr u32 kHandleOffset = 4;

} // namespace

void tDeviceObserverMemento::serialize(u8* buffer, u32 size, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (!_acceptsBuffer(buffer, size, status)) return;

   storeInOrder<std::endian::native>(buffer + kCodeOffset, _code);
   storeInOrder<std::endian::native>(buffer + kHandleOffset, _device ? _device->get(kDevHandle) : kNoDeviceHandle);
}

void tDeviceObserverMemento::reconstruct(u8* buffer, u32 size, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (!_acceptsBuffer(buffer, size, status)) return;

   _code = loadInOrder<std::endian::native, u32>(buffer + kCodeOffset);
   _device =
      sBusManager->_getDeviceTree()->_lookupDevice(loadInOrder<std::endian::native, u32>(buffer + kHandleOffset));
   if (!_device) status.set(kStatusNotPresent);
}

} // namespace nQVZOR170::nDeviceEvents
