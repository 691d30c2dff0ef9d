#include "tBoard.h"

#include "tAcquisition.h"

#include <qvzor/log.h>

#include <cstring>

namespace {

/// The board's own registers lie in its second memory window. The first is the DMA controller's.
constexpr u32 kRegisterWindow = 2;

namespace nRegister {
constexpr u32 kRevision = 0x000;
constexpr u32 kRestartSignal = 0x004; ///< A write of 1 has the test signal begin again.
constexpr u32 kDoorbell = 0x110;      ///< The board interrupts while this is not 0.
} // namespace nRegister

constexpr u32 kInterruptKey = 0, kInterruptLine = 1, kInterruptTimeoutMs = 100;
constexpr u32 kSampleRequest = 0, kSampleChannel = 0;
constexpr u32 kRunCountKey = 0x5A01;

struct tRunCount {
   tDevUserData header{.kind = kUserDataPersistent, .size = sizeof runs};
   u32 runs = 0;
};

} // namespace

bool tBoard::adopt(iDevice* device)
{
   tScopedLock held{_lock};
   if (_device || _bus) return false;
   _device = device;
   return true;
}

void tBoard::abandon(iDevice* device)
{
   tScopedLock held{_lock};
   if (device != _device) return;
   _stopAcquisition();
   _device = nullptr;
}

void tBoard::open(tStatus& status)
{
   tScopedLock held{_lock};
   if (_bus) return status.set(kStatusInUse);
   if (!_device) return status.set(kStatusNotPresent);
   _open(status);
   if (status.failed()) close();
}

/// Nothing happens under a negative status, so a run of calls needs one test, at its end.
void tBoard::_open(tStatus& status)
{
   _bus = _device->newBusObject(status);
   if (!_bus) return;

   _device->getString(kDevProductName, _name, status);
   u32 const serialNumber = _bus->get(kBusAttributeSerialNumber, status);
   _channel = _bus->reserveDMAResources(kSampleRequest, kSampleChannel, status);
   _registers = _bus->createAddressSpace(kBusWindowMemory, kRegisterWindow, u32{0}, status);
   if (status.failed()) return;

   u32 const revision = _bus->read32(_registers, nRegister::kRevision, kBusTransferPlain);
   _testInterrupt(status);
   status.set(_bus->getAndClearStatus(_registers));
   u32 const run = _countRun(status);
   if (status.failed()) return;

   ssprintf("%s: serial number %08X, revision %u, interrupt taken, run %u\n", _name.c_str(), unsigned(serialNumber),
            unsigned(revision), unsigned(run));
}

void tBoard::_testInterrupt(tStatus& status)
{
   _doorbellHeard = syncOpen({.species = iSync::kEventAuto}, status);
   void* interrupt = _bus->reserveInterruptResources(kInterruptKey, kInterruptLine, *this, status);
   if (status.succeeded()) {
      _bus->write32(_registers, nRegister::kDoorbell, 1, kBusTransferPlain);
      _doorbellHeard->acquire(kInterruptTimeoutMs, status);
   }
   _bus->relinquishInterruptResources(interrupt, status);
   syncClose(_doorbellHeard);
}

/// Runs at interrupt level, for every interrupt of a line that other boards may share.
tBusInterruptStatusCode tBoard::resolveThisInterrupt()
{
   if (_bus->read32(_registers, nRegister::kDoorbell, kBusTransferPlain) == 0) return kBusInterruptNotMine;
   _bus->write32(_registers, nRegister::kDoorbell, 0, kBusTransferPlain);
   _doorbellHeard->release();
   return kBusInterruptClaimed;
}

u32 tBoard::_countRun(tStatus& status)
{
   // A board that has never run has no record, which is only a warning.
   tStatus reading;
   tOwned<tDevUserData> const stored{_device->get(kRunCountKey, reading)};
   if (reading.failed()) status.set(reading.code());

   tRunCount count;
   if (stored && stored->size == sizeof count.runs) std::memcpy(&count.runs, stored->bytes(), sizeof count.runs);
   ++count.runs;
   _device->set(kRunCountKey, &count.header, status);
   return count.runs;
}

void tBoard::acquire(u32 samples, tStatus& status)
{
   tScopedLock held{_lock};
   if (!_bus) return status.set(kStatusNotAvailable);
   if (!_device) return status.set(kStatusDefunct);

   tAcquisition acquisition{samples, status};
   _acquisition = &acquisition;
   _bus->write32(_registers, nRegister::kRestartSignal, 1, kBusTransferPlain);
   acquisition.start(*_channel, status);

   // A removal must not have to wait for the last sample.
   held.release();
   u32 const checked = acquisition.wait(status);
   held.acquire();
   _stopAcquisition();

   ssprintf("%s: %u of %u samples acquired and correct, status %d\n", _name.c_str(), unsigned(checked),
            unsigned(samples), int(status.code()));
}

void tBoard::_stopAcquisition()
{
   if (!_acquisition) return;

   // After a reset the chip no longer writes to the ring, and no observer runs.
   _channel->control(kDMAReset, nullptr);
   std::exchange(_acquisition, nullptr)->end(kStatusDefunct);
}

void tBoard::probeDeleted(tStatus& status)
{
   tScopedLock held{_lock};
   if (!_bus || _device) return status.set(kStatusNotAvailable);

   i32 ofBus = kStatusSuccess, ofChannel = kStatusSuccess;
   _bus->get(kBusAttributeSerialNumber, &ofBus);
   _channel->control(kDMAStart, &ofChannel);
   ssprintf("%s: gone; its bus object answers %d, its DMA channel %d\n", _name.c_str(), int(ofBus), int(ofChannel));
   if (ofBus != kStatusDefunct || ofChannel != kStatusDefunct) status.set(kStatusNoMatch);
}

void tBoard::close()
{
   tScopedLock held{_lock};
   if (_bus && _device) {
      _bus->relinquishDMAResources(_channel, nullptr);
      _bus->destroyAddressSpace(_registers);
   }

   // This call is safe at any time. The last one on a bus object gives back whatever is still reserved.
   busDeleteBusObject(_bus);
   _channel = nullptr;
   _registers = nullptr;

   // A closed board keeps no memory, not even its name's, so that a driver whose start fails gives back all it took
   // before its load ends: no destructor runs then.
   tSSString const released{std::move(_name)};
}
