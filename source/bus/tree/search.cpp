// Finding devices by example, and the tree's text.
#include <qvzor/sync.h>

#include "bus/tree/tDeviceObserver.h"

namespace {

/// Most searches allocate once, and before they take the structure lock.
constexpr u32 kExpectedMatches = 65;

constexpr char kSeparator[] = "------------------------------\n";

/// A string grows in small steps, each of which copies it. The text of a large tree needs larger ones.
void makeRoomForDescription(tSSBasicString<char>& text)
{
   constexpr u32 kAmpleForOneDevice = 4096;
   if (text.capacity() - text.length() < kAmpleForOneDevice) text.reserve(text.length() * 3 / 2 + kAmpleForOneDevice);
}

} // namespace

tSSVector<iDevice*> tDeviceTree::findDeviceObjects(tFindMode mode, iDevice const* pattern, iDevice const* start,
                                                   i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return {};

   tDeviceObserver matches{tDevice::from(pattern), kExpectedMatches};
   tScopedLock held{_structureLock, status};
   if (status.failed()) return {};
   tDeviceTreeEntry const* const origin = start ? &tDevice::from(start)->_treeEntry : nullptr;
   if (origin && !origin->isInTree()) status.set(kStatusNotAvailable);
   if (mode > kFindDescendants) status.set(kStatusInvalidValue);
   if (status.failed()) return {};

   _tree->traverse(mode, origin ? origin->node : nullptr, matches);
   return matches.takeDevices(status);
}

/// What a search of the whole tree finds, in any order, for a pattern on which kDevBridgeType was written. Every
/// insertion needs one, so it looks at the bridges alone.
tSSVector<iDevice*> tDeviceTree::_findBridges(tDevice& pattern, tStatus& status)
{
   if (status.failed()) return {};
   if (pattern.get(kDevBridgeType) == kCodeUnknown)
      return findDeviceObjects(kFindDescendants, &pattern, nullptr, status);

   tDeviceObserver matches{&pattern};
   tScopedLock held{_structureLock, status};
   if (status.failed()) return {};
   for (tDeviceTreeEntry::tBridgeLink& bridge : _bridges)
      if (_tree->contains(bridge.device->_treeEntry.node)) matches.observe(&bridge.device);
   return matches.takeDevices(status);
}

/// The bridge type has been written by now, so the note must not be left out for want of the lock.
void tDeviceTree::_noteBridge(tDevice& device)
{
   tScopedLock held{_structureLock, kUntilHeld};
   tDeviceTreeEntry::tBridgeLink& link = device._treeEntry.bridgeLink;
   if (link.isLinked()) return;

   link.device = &device;
   _bridges.append(link);
}

tDevice* tDeviceTree::_getParent(tDevice const& device)
{
   tTreeNode<tDevice*> const* const node = device._treeEntry.node;
   return node && node->parent ? node->parent->data : nullptr;
}

/// Shows the visitor the device and then all below it, in the tree or detached; or, when the structure lock cannot be
/// had, none of them.
void tDeviceTree::_visitSubtree(tDevice& device, iTreeObserver<tDevice*>& visitor, tStatus& status)
{
   tScopedLock held{_structureLock, status};
   if (status.failed()) return;

   tDevice* top = &device;
   visitor.observe(&top);
   _walkBelow(device, kFindDescendants, visitor);
}

void tDeviceTree::_visitBelow(tDevice& device, tFindMode mode, iTreeObserver<tDevice*>& visitor, tStatus& status)
{
   tScopedLock held{_structureLock, status};
   if (status.succeeded()) _walkBelow(device, mode, visitor);
}

void tDeviceTree::_walkBelow(tDevice& device, tFindMode mode, iTreeObserver<tDevice*>& visitor)
{
   tDeviceTreeEntry const& entry = device._treeEntry;
   if (entry.node) (entry.detachedSubtree ? entry.detachedSubtree : _tree)->traverse(mode, entry.node, visitor);
}

void tDeviceTree::toString(tSSBasicString<char>& text, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (text.failed()) status.set(kStatusMemoryFull);
   if (status.failed()) return;

   tScopedLock devicesStay{_treeLock, status};
   if (status.failed()) return;
   for (iDevice* device : findDeviceObjects(kFindDescendants, nullptr, nullptr, status)) {
      makeRoomForDescription(text);
      device->toString(text, status);
      text += kSeparator;
   }
   if (text.failed()) status.set(kStatusMemoryFull);
}
