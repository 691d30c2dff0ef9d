// The device tree's set of event groups.
#pragma once

#include <qvzor/core/tObserverManager.h>

class tDeviceTree;

namespace nQVZOR170::nDeviceEvents {

/// Files a tObserverGroup under each event's code, or none at all.
void registerDeviceEvents(tDeviceTree& tree, nObserverManager::tObserverManager& manager, i32* status);

/// Deletes the groups with the observers that are still filed.
void unregisterDeviceEvents(nObserverManager::tObserverManager& manager);

} // namespace nQVZOR170::nDeviceEvents
