// How a flavour numbers a device's windows and finds them again.
#include "bus/flavor/tBusWindowDescriptor.h"

#include <qvzor/core/tBusFlavor.h>
#include <qvzor/core/tDevice.h>

#include <algorithm>

u32 tBusFlavor::_countRanges(tDevAttributeAddress list)
{
   tStatus status;
   u32 const count = _device->get(list, status).size();
   _countStatus = mergeStatus(_countStatus, status.code());
   return status.failed() ? 0 : count;
}

u32 tBusFlavor::_getWindowCount(tBusWindowType type)
{
   switch (type) {
   case kBusWindowAll: return _countRanges(kDevIOSpace) + _countRanges(kDevMemorySpace);
   case kBusWindowMemory: return _countRanges(kDevMemorySpace);
   case kBusWindowIO: return _countRanges(kDevIOSpace);
   default: return 0;
   }
}

tBusWindowDescriptor* tBusFlavor::_createWindowDescriptor()
{
   _countStatus = kStatusSuccess;
   u32 const total = _getWindowCount(kBusWindowAll);
   u32 const config = _getWindowCount(kBusWindowConfig);
   u32 const io = _getWindowCount(kBusWindowIO);
   u32 const memory = _getWindowCount(kBusWindowMemory);

   // A count that failed would hide windows for the life of the device.
   return _countStatus < 0 ? nullptr : _newWindowDescriptor(total, config, io, memory);
}

i32 tBusFlavor::_populateWindowDescriptor(iDeviceAccessor*, iDeviceAccessor*, iDeviceAccessor*)
{
   tStatus status;
   if (!_loadWindowDescriptor(status)) {
      _numberWindowsByKind();
      _storeWindowDescriptor(status);
   }
   return status.code();
}

void tBusFlavor::_numberWindowsByKind()
{
   u32 window = 0;
   for (tWindowKind const kind : {kWindowConfig, kWindowMemory, kWindowIO}) {
      for (u32 occurrence = 0; occurrence < _windows->windowsOf(kind).size(); ++occurrence)
         _windows->assign(window++, kind, occurrence);
   }
}

bool tBusFlavor::_loadWindowDescriptor(i32* callerStatus)
{
   tStatus status{callerStatus};
   tBusWindowDescriptor const* const saved = _device->_getSavedWindowDescriptor();
   if (status.failed() || !saved) return false;

   tBusWindowDescriptor* const copy = _copyWindowDescriptor(*saved, status);
   if (!copy) return false;

   delete std::exchange(_windows, copy);
   return true;
}

void tBusFlavor::_storeWindowDescriptor(i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;

   tBusWindowDescriptor* const copy = _copyWindowDescriptor(*_windows, status);
   if (!copy) return;

   _device->_setSavedWindowDescriptor(copy, status);
}

void tBusFlavor::getDefaultSpace(tBusWindowType& type, u32& occurrence)
{
   bool const hasIO = _windows ? !_windows->io.empty() : _countRanges(kDevIOSpace) != 0;
   type = hasIO ? kBusWindowIO : kBusWindowMemory;
   occurrence = 1;
}

void tBusFlavor::_getDefaultSpacePCI(tBusWindowType& type, u32& occurrence)
{
   type = kBusWindowDefault;
   occurrence = 0;
   if (!_windows) return;

   auto const choose = [&](u32 window) {
      if (window >= _windows->total()) return false;
      type = windowTypeOf(_windows->words[window]);
      occurrence = _windows->occurrences[window] + 1;
      return true;
   };
   auto const firstOf = [&](tWindowKind kind) {
      return u32(std::ranges::find(_windows->words, kind, windowKindOf) - _windows->words.begin());
   };

   if (u32 const configured = _device->_getConfiguration().defaultWindow.value) {
      choose(configured - 1);
   } else if (!choose(firstOf(kWindowMemory)) && !choose(firstOf(kWindowIO))) {
      type = kBusWindowConfig;
      occurrence = 1;
   }
}

u32 tBusFlavor::_getWindowNumber(tBusWindowType type, u32 occurrence, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return 0;
   if ((type == kBusWindowDefault) != (occurrence == 0)) return status.set(kStatusInvalidParameter, 0);
   if (type == kBusWindowDefault) getDefaultSpace(type, occurrence);
   if (!_windows || occurrence == 0) return status.set(kStatusInvalidValue, 0);

   u32 const index = occurrence - 1;
   auto const entryOf = [&](std::span<u32> table) { return index < table.size() ? table[index] : _windows->total(); };

   u32 window = index;
   switch (type) {
   case kBusWindowAll: break;
   case kBusWindowConfig: window = entryOf(_windows->config); break;
   case kBusWindowMemory: window = entryOf(_windows->memory); break;
   case kBusWindowIO: window = entryOf(_windows->io); break;
   default: return status.set(kStatusBadWindowType, 0);
   }
   return window < _windows->total() ? window + 1 : status.set(kStatusInvalidValue, 0);
}

tBusWindowType tBusFlavor::get(tBusWindowType type, u32 occurrence, i32* callerStatus)
{
   tStatus status{callerStatus};
   u32 const number = _getWindowNumber(type, occurrence, status);
   if (status.failed()) return kBusWindowConfig;

   tBusWindowType const actual = windowTypeOf(_windows->words[number - 1]);
   return actual != kBusWindowDefault ? actual : status.set(kStatusNotPossible, kBusWindowConfig);
}
