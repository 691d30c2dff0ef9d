#pragma once

#include <qvzor/core/tDevice.h>
#include <qvzor/deviceTree.h>

/// A device that serves one search as its pattern, and is deleted at the end of the scope.
class tPattern {
public:
   /// With a negative status afterwards there is no device.
   tPattern(iDeviceTree& tree, tStatus& status) : _tree{tree}
   {
      if (status.succeeded()) _device = tree.newDeviceObject();
      if (!_device) status.set(kStatusMemoryFull);
   }

   ~tPattern() { _tree.deleteDeviceObject(_device); }
   tPattern(tPattern const&) = delete;
   tPattern& operator=(tPattern const&) = delete;

   tDevice* get() const { return tDevice::from(_device); }
   tDevice* operator->() const { return get(); }

private:
   iDeviceTree& _tree;
   iDevice* _device = nullptr;
};
