#pragma once

#include "bus/flavor/zantRegisters.h"

#include <qvzor/accessor.h>
#include <qvzor/bus.h>

/// The global registers of a board's DMA-controller chip.
class tZantChip {
public:
   /// `offset` and `windowSize` are those of the window in which the chip lies.
   tZantChip(iBusAccessor* memory, u32 windowAddress, u32 windowSize, u32 offset)
      : _memory{memory}, _windowAddress{windowAddress}, _windowSize{windowSize}, _offset{offset}
   {}

   // A chip is used only once locating it succeeded, which takes a memory accessor; the analyser cannot follow that
   // through the status word.
   // NOLINTBEGIN(clang-analyzer-core.CallAndMessage, clang-analyzer-core.uninitialized.UndefReturn)
   iBusAccessor& memory() const { return *_memory; }
   u32 offset() const { return _offset; }
   u32 addressOf(u32 reg) const { return _windowAddress + _offset + reg; }

   /// The bytes from the first register to the end of the window.
   u32 size() const { return _windowSize > _offset ? _windowSize - _offset : 0; }

   u32 read(u32 reg, i32* status) const { return _memory->read32(addressOf(reg), kBusTransferRegisterRead, *status); }

   void write(u32 reg, u32 value, i32* status) const
   {
      _memory->write32(addressOf(reg), value, kBusTransferRegisterRead, *status);
   }
   // NOLINTEND(clang-analyzer-core.CallAndMessage, clang-analyzer-core.uninitialized.UndefReturn)

   /// Writes the register and returns what it held.
   u32 exchange(u32 reg, u32 value, i32* status) const
   {
      u32 const previous = read(reg, status);
      write(reg, value, status);
      return previous;
   }

   void hideRom(i32* status) const
   {
      write(nZantRegister::kRomControl, read(nZantRegister::kRomControl, status) & ~nZantRomControl::kRomVisible,
            status);
   }

private:
   iBusAccessor* _memory;
   u32 _windowAddress;
   u32 _windowSize;
   u32 _offset;
};

/// The window of base-address register 1, which shows either the board's registers or its firmware ROM.
struct tZantDeviceWindow {
   /// The value that makes a window register answer here.
   u32 enabled() const { return (busAddress & nZantWindow::kBaseMask) | nZantWindow::kEnable; }

   u32 kernelAddress;
   u32 busAddress;
   u32 size;
};

/// Shows the ROM in the device window until the end of the scope, which must lie inside an atomic operation.
class [[nodiscard]] tScopedRomAccess {
public:
   tScopedRomAccess(tZantChip const& chip, tZantDeviceWindow const& window, i32* status);
   ~tScopedRomAccess();
   tScopedRomAccess(tScopedRomAccess const&) = delete;
   tScopedRomAccess& operator=(tScopedRomAccess const&) = delete;

private:
   tZantChip const& _chip;
   i32* _status;
   u32 _deviceWindow;
   u32 _windowPage;
   u32 _romWindow;
   u32 _romControl;
};
