#pragma once

#include <qvzor/deviceTree.h>

#include <vector>

/// Describes a device that no scan would find: `tSimulatedDevice{.memory = {0x1000}}.insert()`.
struct tSimulatedDevice {
   tDevEnumeratedAttributes busType = kBusTypeSimulated;
   tDevEnumeratedAttributes variant = kBusVariantPure;
   tDevEnumeratedAttributes bridgeType = kCodeUnknown;
   std::vector<u32> memory{};    ///< the windows' sizes
   std::uint64_t memoryBase = 0; ///< where the first lies, for a flavour that does not supply the memory itself
   std::vector<u32> interrupts{};
   std::vector<u32> dmaChannels{};

   /// Inserts the device. One that is not on the simulated bus gets a simulated bridge of its own.
   iDevice* insert() const;
};

/// Removes the device from the tree and deletes it.
void unplug(iDevice* device);
