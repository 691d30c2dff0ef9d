#include "bus/interrupt/tDeviceInterrupt.h"

#include "bus/interrupt/tHandlerList.h"

using tEntryList = tHandlerList<tInterruptGroup::tISRData>;

tDeviceInterrupt::~tDeviceInterrupt()
{
   if (_entries) {
      _leaveGroup();
      tEntryList* const entries = std::exchange(_entries, nullptr);
      for (tISRData* const entry : *entries) _dispose(entry);
      delete entries;
   }
   _group->_dropReference();
}

tInterruptGroup::tISRData* tDeviceInterrupt::_reserve(u32 key, u32 lineIndex, iBusInterruptResolver* first,
                                                      iBusInterruptResolver* second, bool ownsResolvers,
                                                      i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return nullptr;

   auto* const entry = new tISRData{.group = _group,
                                    .deviceInterrupt = this,
                                    .lineIndex = lineIndex,
                                    .ownsResolvers = ownsResolvers,
                                    .first = first,
                                    .second = second,
                                    .cookie = nullptr,
                                    .key = key};
   if (!entry) return status.set(kStatusMemoryFull, nullptr);
   if (second) entry->cookie = _group->_createSecondaryInterruptCookie(status);

   if (status.succeeded()) status.set(_link(entry));
   if (status.succeeded()) return entry;

   entry->ownsResolvers = false;
   _dispose(entry);
   return nullptr;
}

i32 tDeviceInterrupt::_link(tISRData* entry)
{
   if (_entries) {
      auto const place = std::ranges::find_if(*_entries, [&](tISRData* other) { return other->key < entry->key; });
      return tEntryList::insertAtomically(*_group, _entries, u32(place - _entries->begin()), entry);
   }

   // The handler may run as soon as this object has joined the group, so the list comes first.
   _entries = tEntryList::create(entry);
   if (!_entries) return kStatusMemoryFull;

   tStatus status;
   _groupHandle = _group->_addDeviceInterrupt(this, status);
   if (status.failed()) delete std::exchange(_entries, nullptr);
   return status.code();
}

bool tDeviceInterrupt::_holds(void const* handle) const
{
   return _entries && std::find(_entries->begin(), _entries->end(), handle) != _entries->end();
}

void tDeviceInterrupt::_relinquish(void*& handle, i32* status) { _dispose(_unlink(handle, status)); }

tInterruptGroup::tISRData* tDeviceInterrupt::_unlink(void*& handle, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (!_holds(handle)) return status.set(kWarningInvalidObject, nullptr);

   // An entry that the handler can still reach stays the caller's.
   auto* const entry = static_cast<tISRData*>(handle);
   if (_entries->size() == 1) {
      _group->_removeDeviceInterrupt(_groupHandle, status);
      if (_groupHandle) return nullptr;
      delete std::exchange(_entries, nullptr);
   } else if (i32 const result = _entries->removeAtomically(*_group, entry); result < 0) {
      return status.set(result, nullptr);
   }
   handle = nullptr;
   return entry;
}

void tDeviceInterrupt::_dispose(tISRData* entry)
{
   if (!entry) return;

   entry->group->_destroySecondaryInterruptCookie(entry->cookie);
   if (!entry->cookie) delete entry;
}

tBusInterruptStatusCode tDeviceInterrupt::_resolve()
{
   for (tISRData* const entry : *_entries) {
      tBusInterruptStatusCode const answer = entry->first->resolveThisInterrupt();
      if (answer == kBusInterruptClaimed) {
         _bus->flush(nullptr);
         if (entry->second) _group->_postSecondaryInterrupt(entry);
      }
      if (answer != kBusInterruptNotMine) return answer;
   }
   return kBusInterruptNotMine;
}
