#pragma once

#include <qvzor/core/tDevice.h>
#include <qvzor/core/tDeviceTree.h>

/// A device that serves one search as its pattern, and is deleted at the end of the scope.
class tPattern {
public:
   /// With a negative status afterwards there is no device.
   tPattern(iDeviceTree& tree, tStatus& status) : _tree{tree}
   {
      // The tree is the one of the module, which says why it has no device to give.
      if (status.succeeded()) _device = static_cast<tDeviceTree&>(tree)._newDevice(status);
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
