// The firmware ROM of the maker's conventional PCI boards.
#include "bus/flavor/tBusFlavorPCI.h"
#include "bus/flavor/tZantChip.h"

#include <qvzor/core/tDevice.h>

#include <memory>

namespace {

using tRegisters = tBusInterfaceCapabilities::tAccessorMemoryMappedSimple;
using tGeographicRegister = tBusInterfaceCapabilities::tGeographicRegister;

/// The ROM begins with pairs of a tag and a value.
constexpr u32 kTagPairSize = 8;
constexpr u32 kTagValue = 4;
constexpr u32 kTagCapabilityList = 0x02000054;
constexpr u32 kTagRomSize = 0x03000054;
constexpr u32 kTagEnd = 0xFFFFFFFF;

i32 checkTransfer(bool isWrite, u32 offset, u32 size, u32 romSize)
{
   if (offset >= romSize) return isWrite ? kStatusBadWriteOffset : kStatusBadReadOffset;
   if (size > romSize - offset) return isWrite ? kStatusBadWriteCount : kStatusBufferTooSmall;
   return kStatusSuccess;
}

} // namespace

class tBusFlavorPCI::tBusFlavorPCICapabilityDispatcher final : public iBusAtomicOperation {
public:
   tBusFlavorPCICapabilityDispatcher(tZantChip const& chip, tZantDeviceWindow const& window,
                                     tBusInterfaceCapabilities& record)
      : _chip{chip}, _window{window}, _record{record}
   {}

   i32 operateAtomically() override
   {
      if (_record.firmwareWasRead) return kStatusSuccess;

      u32 const chipWindow = _chip.exchange(nZantRegister::kChipWindow, 0, _status);
      {
         tScopedRomAccess const open{_chip, _window, _status};
         _walkTags();
         _record.firmwareWasRead = true;
      }
      _chip.write(nZantRegister::kChipWindow, chipWindow, _status);
      return _status.code();
   }

private:
   tRegisters _inWindow(u32 mode) { return {_chip.memory(), _window.kernelAddress, _window.size, mode, *_status}; }

   void _walkTags()
   {
      // Running off the end of the window is the reader's to report.
      tRegisters rom = _inWindow(kBusTransferRegisterRead);
      for (u32 pair = 0; _status.succeeded(); pair += kTagPairSize) {
         switch (rom.read32(pair)) {
         case kTagEnd: return;
         case kTagCapabilityList:
            _record.listPointer = rom.read32(pair + kTagValue);
            return _readSlot(_record.readList(rom, _record.listPointer, *_status));
         case kTagRomSize:
            if (tBusInterfaceCapabilities::decodeRomSize(rom.read32(pair + kTagValue), _record.romSize))
               _record.configurationTail = _record.romSize;
            return;
         }
      }
   }

   void _readSlot(tGeographicRegister const& where)
   {
      tRegisters inChip{_chip.memory(), _chip.addressOf(0), _chip.size(), kBusTransferDataRead, *_status};
      tRegisters inWindow = _inWindow(kBusTransferDataRead);
      u32 const withinPage = _window.size - 1;

      switch (where.space) {
      case tGeographicRegister::kNone: return;
      case tGeographicRegister::kChip: return _record.readGeographicAddress(where, inChip, where.offset, *_status);
      case tGeographicRegister::kDevice:
         _chip.write(nZantRegister::kRomWindow, 0, _status);
         _chip.write(nZantRegister::kDeviceWindow, _window.enabled(), _status);
         return _record.readGeographicAddress(where, inWindow, where.offset, *_status);
      case tGeographicRegister::kPaged:
         _chip.hideRom(_status);
         _chip.write(nZantRegister::kWindowPage, where.offset & ~withinPage, _status);
         return _record.readGeographicAddress(where, inWindow, where.offset & withinPage, *_status);
      }
      _status.set(kStatusNotPossible);
   }

   tZantChip const& _chip;
   tZantDeviceWindow const& _window;
   tBusInterfaceCapabilities& _record;
   tStatus _status;
};

class tBusFlavorPCI::tBusFlavorPCIDispatcher final : public iBusAtomicOperation {
public:
   /// `size` has no direction bit; the transfer stays inside the window.
   tBusFlavorPCIDispatcher(tZantChip const& chip, tZantDeviceWindow const& window, u32 offset, u8* buffer, u32 size,
                           bool isWrite)
      : _chip{chip}, _window{window}, _offset{offset}, _buffer{buffer}, _size{size}, _isWrite{isWrite}
   {}

   i32 operateAtomically() override
   {
      tStatus accesses;
      tScopedRomAccess const open{_chip, _window, accesses};
      iBusAccessor& memory = _chip.memory();
      for (u32 i = 0; i < _size; ++i) {
         u64 const address = _window.kernelAddress + _offset + i;
         if (_isWrite)
            memory.write8(address, _buffer[i], kBusTransferDataRead, *accesses);
         else
            _buffer[i] = memory.read8(address, kBusTransferDataRead, *accesses);
      }
      return accesses.code();
   }

private:
   tZantChip const& _chip;
   tZantDeviceWindow const& _window;
   u32 _offset;
   u8* _buffer;
   u32 _size;
   bool _isWrite;
};

void tBusFlavorPCI::getFirmwareCapabilities(i32& callerStatus)
{
   tStatus status{&callerStatus};
   if (status.failed() || _capabilities.firmwareWasRead) return;

   // Opening the ROM writes to registers that mean something else on any other board.
   if (!_isMakersBoard()) return status.set(kStatusNotPresent);

   std::unique_ptr<iBusAccessor> const memory{createDeviceAccessor(_bus, kBusWindowMemory)};
   tZantChip const chip = _locateZant(memory.get(), status);
   tZantDeviceWindow const window = _locateDeviceWindow(status);

   tBusFlavorPCICapabilityDispatcher dispatcher{chip, window, _capabilities};
   _bus->runAtomicOperation(dispatcher, status);
   _applyBusInterfaceCapabilities();
}

u32 tBusFlavorPCI::getRomSize(i32* callerStatus)
{
   tStatus status{callerStatus};
   getFirmwareCapabilities(*status);
   return _capabilities.romSize;
}

u32 tBusFlavorPCI::getZANTConfigurationTail(i32* callerStatus)
{
   tStatus status{callerStatus};
   getFirmwareCapabilities(*status);
   return _capabilities.configurationTail;
}

u32 tBusFlavorPCI::_getRomSizeAttribute(i32* callerStatus)
{
   tStatus status{callerStatus};
   u32 const size = getRomSize(status);
   return status.failed() ? 0 : size;
}

i32 tBusFlavorPCI::getFirmwareData(u32 offset, u8* buffer, u32& size)
{
   bool const isWrite = (size & kBusFirmwareWriteFlag) != 0;
   size &= ~kBusFirmwareWriteFlag;

   tStatus status;
   u32 const romSize = getRomSize(status);
   status.set(buffer ? checkTransfer(isWrite, offset, size, romSize) : kStatusInvalidObject);
   if (status.failed() || size == 0) return status.code();

   std::unique_ptr<iBusAccessor> const memory{createDeviceAccessor(_bus, kBusWindowMemory)};
   tZantChip const chip = _locateZant(memory.get(), status);
   tZantDeviceWindow const window = _locateDeviceWindow(status);

   // The ROM may claim to be larger than the window that shows it.
   if (offset + size > window.size) status.set(isWrite ? kStatusBadWriteCount : kStatusBufferTooSmall);

   tBusFlavorPCIDispatcher transfer{chip, window, offset, buffer, size, isWrite};
   _bus->runAtomicOperation(transfer, status);
   return status.code();
}

void tBusFlavorPCI::_readFirmware(u32 offset, void* buffer, u32 size, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;

   u32 transferred = size;
   status.set(getFirmwareData(offset, static_cast<u8*>(buffer), transferred));
   if (transferred < size) status.set(kStatusHardwareFault);
}
