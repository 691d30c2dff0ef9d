// The driver as a module: it starts when it is loaded, follows its boards as they come and go, and serves clients.
#include "sampler.h"

#include "../startDriver.h"
#include "tBoard.h"

#include <qvzor/deviceTree.h>

#include <array>

namespace {

using namespace nQVZOR170::nDeviceEvents;

class tDriver final : iObserverDeviceInserted, iObserverDeviceRemoved {
public:
   tDriver()
   {
      startDriver([this](tStatus& status) { _start(status); }, [this] { _stop(); });
   }

   ~tDriver() override { _stop(); }

   tBoard* find(u32 number, tStatus& status)
   {
      if (status.failed()) return nullptr;
      return number < _boards.size() ? &_boards[number] : status.set(kStatusNotPresent, nullptr);
   }

private:
   static constexpr u32 kMaxBoards = 4;

   void _start(tStatus& status)
   {
      for (tBoard& board : _boards) board.createLock(status);
      _pattern = _tree.newDeviceObject();
      if (!_pattern) return status.set(kStatusMemoryFull);

      // An observer hears only of the devices that have all that was written on its pattern.
      _pattern->set(kDevBusType, kBusTypePCI, status);
      _pattern->set(kDevActualVendorNumber, kMakerVendorID, status);
      _pattern->set(kDevClass, kDeviceClassDAQ, status);
      _onInsertion.pattern = _onRemoval.pattern = _pattern->get(kDevHandle);

      // Unlike addObserver, this also tells of the boards that are there already.
      tSSVector<tDevObserverSpecification const*> observers;
      if (!observers.push_back(&_onRemoval) || !observers.push_back(&_onInsertion)) status.set(kStatusMemoryFull);
      _tree.addObservers(observers, status);
   }

   /// Undoes whatever `_start` has done. A null status lets each step run whatever the others answer.
   void _stop()
   {
      _tree.removeObserver(_onInsertion, nullptr);
      for (tBoard& board : _boards) board.close();
      _tree.removeObserver(_onRemoval, nullptr);
      _tree.deleteDeviceObject(_pattern);
      for (tBoard& board : _boards) board.destroyLock();
   }

   void observeDeviceInserted(iDevice* device) override
   {
      for (tBoard& board : _boards) {
         if (board.adopt(device)) return;
      }
   }

   void observeDeviceRemoved(iDevice* device) override
   {
      for (tBoard& board : _boards) board.abandon(device);
   }

   iDeviceTree& _tree = *iDeviceTree::getDeviceTree();
   iDevice* _pattern = nullptr;
   tDevObserverSpecification _onInsertion{.type = kEventInserted,
                                          .observer = static_cast<iObserverDeviceInserted*>(this)};
   tDevObserverSpecification _onRemoval{.type = kEventRemoved, .observer = static_cast<iObserverDeviceRemoved*>(this)};
   std::array<tBoard, kMaxBoards> _boards;
};

/// The loader runs its constructor, and the unload its destructor.
tDriver sDriver;

} // namespace

void sampler_open(u32 number, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (tBoard* const board = sDriver.find(number, status)) board->open(status);
}

void sampler_acquire(u32 number, u32 samples, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (tBoard* const board = sDriver.find(number, status)) board->acquire(samples, status);
}

void sampler_probeDeleted(u32 number, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (tBoard* const board = sDriver.find(number, status)) board->probeDeleted(status);
}

void sampler_close(u32 number)
{
   tStatus status;
   if (tBoard* const board = sDriver.find(number, status)) board->close();
}
