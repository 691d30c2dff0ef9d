#include "bus/flavor/tZantChip.h"

#include <bit>

using namespace nZantRegister;

namespace {

u32 sizeCodeOf(u32 size) { return u32(std::countr_zero(size)) - 1; }

} // namespace

tScopedRomAccess::tScopedRomAccess(tZantChip const& chip, tZantDeviceWindow const& window, i32* status)
   : _chip{chip}, _status{status}
{
   _deviceWindow = chip.exchange(kDeviceWindow, 0, status);
   _windowPage = chip.exchange(kWindowPage, 0, status);
   _romWindow = chip.exchange(kRomWindow, window.enabled() | sizeCodeOf(window.size), status);
   _romControl = chip.read(kRomControl, status);
   chip.write(kRomControl, _romControl | nZantRomControl::kRomVisible, status);
}

tScopedRomAccess::~tScopedRomAccess()
{
   _chip.write(kRomControl, _romControl, _status);
   _chip.write(kWindowPage, _windowPage, _status);
   _chip.write(kRomWindow, _romWindow, _status);
   _chip.write(kDeviceWindow, _deviceWindow, _status);
}
