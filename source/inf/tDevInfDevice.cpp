#include "inf/tDevInfDevice.h"

#include <qvzor/status.h>
#include <qvzor/text.h>

#include <utility>

iRegistryKey const* tDevInfDevice::openRegistryKey(i32* status) const
{
   return tStatus{status}.failed() ? nullptr : &_key;
}

tOwned<tDevInfDevice> _createDevInfDevice(char const* hardwareId, char const* description, char const* manufacturer,
                                          i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return nullptr;

   auto const sizeOf = [](char const* text) { return zorStrLen(text) + 1; };
   auto* const block =
      new char[sizeof(tDevInfDevice) + sizeOf(hardwareId) + sizeOf(description) + sizeOf(manufacturer)];
   if (!block) return status.set(kStatusMemoryFull, nullptr);

   char* next = block + sizeof(tDevInfDevice);
   auto const keep = [&](char const* text) { return std::exchange(next, std::copy_n(text, sizeOf(text), next)); };
   tOwned<tDevInfDevice> device{new (block)
                                   tDevInfDevice{keep(hardwareId), keep(description), keep(manufacturer), status}};
   return status.succeeded() ? std::move(device) : nullptr;
}
