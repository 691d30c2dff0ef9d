#pragma once

#include <qvzor/core/tDevice.h>
#include <qvzor/core/tDeviceTree.h>

#include "bus/tree/tTree.h"

/// Collects the devices of a walk that match a pattern, or all of them.
class tDeviceTree::tDeviceObserver final : public iTreeObserver<tDevice*> {
public:
   explicit tDeviceObserver(tDevice* pattern, u32 expectedCount = 1) : _pattern{pattern}, _devices(expectedCount) {}

   bool observe(tDevice** device) override
   {
      return (_pattern && !_pattern->_patternMatches(**device)) || _devices.push_back(*device);
   }

   /// Everything that matched, or else nothing and kStatusMemoryFull.
   tSSVector<iDevice*> takeDevices(tStatus& status)
   {
      return _devices.failed() ? status.set(kStatusMemoryFull, tSSVector<iDevice*>{}) : std::move(_devices);
   }

private:
   tDevice* _pattern;
   tSSVector<iDevice*> _devices;
};
