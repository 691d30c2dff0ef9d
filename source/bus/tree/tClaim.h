// A request's hold on the devices that it is about.
#pragma once

#include <qvzor/core/tDevice.h>
#include <qvzor/core/tDeviceTree.h>

/// Holds a device and all below it for one request, from the moment that the request may go on until it has told their
/// observers. It lives under the tree lock, which the waits let go of meanwhile.
class tDeviceTree::tClaim {
public:
   explicit tClaim(tDeviceTree& tree) : _tree{tree} {}
   ~tClaim() { release(); }
   tClaim(tClaim const&) = delete;
   tClaim& operator=(tClaim const&) = delete;

   /// Returns the device once no other request is under way for it, above it or below it, and nothing uses them, and
   /// claims it. Null as soon as it is gone or no longer in `place`, or when its turn is refused.
   tDevice* take(u32 handle, tPlace place, tStatus& status);

   /// For a device whose turn has come.
   tDevice* hold(tDevice& device);

   void release();

private:
   tDeviceTree& _tree;
   tDevice* _device = nullptr;
};
