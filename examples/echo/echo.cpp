// The second example driver: one board, two DMA channels, and the requests of the bus software.
#include "echo.h"

#include "../startDriver.h"

#include <qvzor/atomic.h>
#include <qvzor/bus.h>
#include <qvzor/deviceTree.h>
#include <qvzor/dma.h>
#include <qvzor/log.h>
#include <qvzor/sync.h>

namespace {

using namespace nQVZOR170::nDeviceEvents;

constexpr u32 kEchoProduct = 0x2003;
constexpr u32 kInputRequest = 0, kInputChannel = 0, kOutputRequest = 1, kOutputChannel = 1;
// Holds for each transfer on its own, so a run that succeeds may wait nearly twice this long, with
// the driver's lock held.
constexpr u32 kTransferTimeoutMs = 1000;

/// Runs one transfer to its end.
class tTransfer final : iDMATransferCompleteObserver {
public:
   // Starts the channel on the block and sleeps until the completion observer releases _done or
   // the timeout passes. With `side` the caller picks whether the block is destination or source.
   void run(iDMAChannel& channel, tDMABlockRefAttr side, tDMABlockReference const& block, tStatus& status)
   {
      // Opened before the observer is added, since the callback uses it. If this fails, so does
      // the status, and the acquire below is not reached with a null _done.
      _done = syncOpen({.species = iSync::kEventAuto}, status);
      channel.set(side, block, status);
      channel.addObserver(tDMAObserverSpecification::forCompletion(*this), status);
      channel.control(kDMAStart, status);
      if (status.succeeded()) _done->acquire(kTransferTimeoutMs, status);

      // The chip no longer touches the block, and the channel forgets it and the observer.
      channel.control(kDMAReset, nullptr);
      // Only after the reset, as a completion could otherwise still release a closed event.
      syncClose(_done);
   }

private:
   /// Runs on the channel's secondary-interrupt thread.
   void observeDMATransferComplete(iDMAChannel&) override { _done->release(); }

   iSync* _done = nullptr;
};

// Follows one Echo board. The lock guards _device and is held for a whole run, so runs go one at a
// time and a removal waits. The stop and suspend callbacks do without the lock and share the two
// atomics with `run` instead.
class tDriver final : iObserverDeviceInserted,
                      iObserverDeviceRemoved,
                      iObserverConfirmDeviceStop,
                      iObserverCancelDeviceStop,
                      iObserverConfirmPowerSuspend,
                      iObserverPowerSuspend,
                      iObserverCancelPowerSuspend,
                      iObserverPowerRestore {
public:
   tDriver()
   {
      startDriver([this](tStatus& status) { _start(status); }, [this] { _stop(); });
   }

   ~tDriver() override { _stop(); }

   void run(u32 bytes, tStatus& status)
   {
      tScopedLock held{_lock};
      if (!_device) return status.set(kStatusNotPresent);
      if (_suspended) return status.set(kStatusNotAvailable);

      // Counted only after the checks above, and nothing returns between here and the decrement. A
      // count left over would make the driver refuse each later stop and suspend.
      ++_running;
      iBus* bus = _device->newBusObject(status);
      iDMAChannel* input = bus ? bus->reserveDMAResources(kInputRequest, kInputChannel, status) : nullptr;
      iDMAChannel* output = bus ? bus->reserveDMAResources(kOutputRequest, kOutputChannel, status) : nullptr;
      tDMABlockReference block;
      if (status.succeeded()) status.set(block.allocateMemory(bytes, kPIMMNonPaged));
      // The first transfer fills the block from the device and the second sends the same bytes
      // back, so the order is fixed. If the input times out, the output is not started. The status
      // also vouches for the two channel pointers.
      if (status.succeeded()) tTransfer{}.run(*input, kDMAAttrBufferDestination, block, status);
      if (status.succeeded()) tTransfer{}.run(*output, kDMAAttrBufferSource, block, status);
      ssprintf("Echo: %u bytes from line 0 back to line 1, status %d\n", unsigned(bytes), int(status.code()));

      block.freeMemory();
      if (bus) {
         // The channels go back before the bus object that gave them is deleted. The null status
         // keeps an earlier failure from stopping the cleanup.
         bus->relinquishDMAResources(output, nullptr);
         bus->relinquishDMAResources(input, nullptr);
      }
      busDeleteBusObject(bus);
      --_running;
   }

private:
   void _start(tStatus& status)
   {
      _lock = syncOpen({.species = iSync::kMutex}, status);
      _pattern = _tree.newDeviceObject();
      if (!_pattern) return status.set(kStatusMemoryFull);

      _pattern->set(kDevBusType, kBusTypePCI, status);
      _pattern->set(kDevActualVendorNumber, kMakerVendorID, status);
      _pattern->set(kDevActualProductNumber, kEchoProduct, status);
      // The pattern is complete by now, and its handle must be in every specification before they
      // are filed, or the observers would not be tied to Echo boards.
      for (tDevObserverSpecification& specification : _observers) specification.pattern = _pattern->get(kDevHandle);

      tSSVector<tDevObserverSpecification const*> filed;
      for (tDevObserverSpecification const& specification : _observers) {
         if (!filed.push_back(&specification)) status.set(kStatusMemoryFull);
      }
      _tree.addObservers(filed, status);
   }

   // Observers go first: their callbacks take _lock, and their specifications carry the handle of
   // _pattern.
   void _stop()
   {
      for (tDevObserverSpecification const& specification : _observers) _tree.removeObserver(specification, nullptr);
      _tree.deleteDeviceObject(_pattern);
      syncClose(_lock);
   }

   void observeDeviceInserted(iDevice* device) override
   {
      tScopedLock held{_lock};
      // While one board is held, a further one is passed over and not remembered.
      if (_device) return;
      _device = device;
      ssprintf("Echo: board at %u:%u.%u\n", unsigned(device->get(kDevBusNumber)),
               unsigned(device->get(kDevSocketNumber)), unsigned(device->get(kDevFunctionNumber)));
   }

   /// Comes before the deletion, and waits for a run, which must be over by then.
   void observeDeviceRemoved(iDevice* device) override
   {
      tScopedLock held{_lock};
      if (device != _device) return;
      _device = nullptr;
      ssprintf("Echo: board removed\n");
   }

   /// The bus software asks without waiting for a run, so this must not wait for one either.
   bool confirmDeviceStop(iDevice*, i32*) override
   {
      bool const agreed = _running == 0;
      ssprintf("Echo: asked to stop, %s\n", agreed ? "agrees" : "refuses in mid-run");
      return agreed;
   }

   void observeCancelDeviceStop(iDevice*, i32*) override { ssprintf("Echo: stop cancelled\n"); }

   /// A board that powers down under a transfer loses it, so a run refuses the suspend as it refuses a stop.
   bool confirmPowerSuspend(iDevice*, u32 powerLevel, i32*) override
   {
      bool const agreed = _running == 0;
      ssprintf("Echo: asked to suspend to power level %u, %s\n", unsigned(powerLevel),
               agreed ? "agrees" : "refuses in mid-run");
      return agreed;
   }

   void observePowerSuspend(iDevice*, u32 powerLevel, i32*) override
   {
      // From here `run` answers kStatusNotAvailable, until observePowerRestore clears the flag.
      _suspended = 1;
      ssprintf("Echo: suspended to power level %u\n", unsigned(powerLevel));
   }

   void observeCancelPowerSuspend(iDevice*, i32*) override { ssprintf("Echo: suspend cancelled\n"); }

   void observePowerRestore(iDevice*, i32*) override
   {
      _suspended = 0;
      ssprintf("Echo: restored\n");
   }

   // Each observer interface is a base with its own place in tDriver, so the cast must name the
   // one that belongs to the event.
   template <typename tObserver>
   tDevObserverSpecification on(tDeviceEvent event)
   {
      return {.type = event, .observer = static_cast<tObserver*>(this)};
   }

   iDeviceTree& _tree = *iDeviceTree::getDeviceTree();
   iSync* _lock = nullptr;
   iDevice* _pattern = nullptr;
   iDevice* _device = nullptr;
   tSyncAtomicU32 _running;
   tSyncAtomicU32 _suspended;
   tDevObserverSpecification _observers[8] = {
      on<iObserverDeviceRemoved>(kEventRemoved),
      on<iObserverDeviceInserted>(kEventInserted),
      on<iObserverConfirmDeviceStop>(kEventConfirmStop),
      on<iObserverCancelDeviceStop>(kEventCancelStop),
      on<iObserverConfirmPowerSuspend>(kEventConfirmSuspend),
      on<iObserverPowerSuspend>(kEventSuspended),
      on<iObserverCancelPowerSuspend>(kEventCancelSuspend),
      on<iObserverPowerRestore>(kEventRestored),
   };
};

/// The loader runs its constructor, and the unload its destructor.
tDriver sDriver;

} // namespace

void echo_run(u32 bytes, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.succeeded()) sDriver.run(bytes, status);
}
