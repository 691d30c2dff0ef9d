#pragma once

#include <qvzor/bus.h>
#include <qvzor/device.h>
#include <qvzor/string.h>
#include <qvzor/sync.h>

#include <utility>

class tAcquisition;

/// The driver's place for one board.
///
/// No call on a PCI device's bus object or channel may overlap the deletion of the device. The lock sees to that:
/// `abandon`, which comes before any deletion, waits for the calls in progress and keeps out later ones.
class tBoard final : iBusInterruptResolver {
public:
   void createLock(tStatus& status) { _lock = syncOpen({.species = iSync::kMutex}, status); }
   void destroyLock() { syncClose(std::exchange(_lock, nullptr)); }

   /// False when the place is taken.
   bool adopt(iDevice* device);

   /// Stops using the device, if it is this board's.
   void abandon(iDevice* device);

   void open(tStatus& status);
   void acquire(u32 samples, tStatus& status);
   void probeDeleted(tStatus& status);
   void close();

private:
   void _open(tStatus& status);
   void _testInterrupt(tStatus& status);
   u32 _countRun(tStatus& status);
   void _stopAcquisition();
   tBusInterruptStatusCode resolveThisInterrupt() override;

   iSync* _lock = nullptr;
   iDevice* _device = nullptr; ///< Null once it has been removed.

   // While the board is open.
   tSSString _name;
   iBus* _bus = nullptr;
   void* _registers = nullptr;
   iDMAChannel* _channel = nullptr;

   iSync* _doorbellHeard = nullptr;
   tAcquisition* _acquisition = nullptr; ///< The one that the channel is filling.
};
