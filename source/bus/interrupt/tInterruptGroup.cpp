#include <qvzor/core/tInterruptGroup.h>

#include "bus/interrupt/tDeviceInterrupt.h"
#include "bus/interrupt/tHandlerList.h"

#include <qvzor/core/tBusManager.h>
#include <qvzor/sync.h>

namespace {

constexpr u32 kInterruptGroupKey = fourCC("piig");

using tMemberList = tHandlerList<tDeviceInterrupt>;

} // namespace

/// Marks the caller as the holder for the length of a pass, so that the atomic operations of its resolvers run at
/// once. A pass may itself be inside an atomic operation, whose holder must outlast it.
class tInterruptGroup::tPass {
public:
   explicit tPass(tInterruptGroup& group)
      : _group{group}, _previousKey{std::exchange(group._holderKey, group._manager->_getThreadKey())}
   {
      ++_group._passesRunning;
   }

   ~tPass()
   {
      --_group._passesRunning;
      _group._holderKey = _previousKey;
   }

   tPass(tPass const&) = delete;
   tPass& operator=(tPass const&) = delete;

private:
   tInterruptGroup& _group;
   u32 _previousKey;
};

/// Keeps the group while a caller's pass runs, with the atomic operation that holds it: a second resolver that runs
/// inside may give up the group's last reference.
class tInterruptGroup::tService {
public:
   explicit tService(tInterruptGroup& group) : _group{group} { ++_group._servicesRunning; }

   ~tService()
   {
      if (--_group._servicesRunning != 0) return;
      for (u32 left = std::exchange(_group._droppedReferences, 0); left != 0; --left) destroy(&_group);
   }

   tService(tService const&) = delete;
   tService& operator=(tService const&) = delete;

private:
   tInterruptGroup& _group;
};

tInterruptGroup::tISRData::~tISRData()
{
   if (!ownsResolvers) return;

   delete second;
   delete first;
}

void* tInterruptGroup::operator new(std::size_t size, u32 id) noexcept
{
   return tBusRegisteredBaseClass::operator new(size, kInterruptGroupKey, id);
}

tInterruptGroup* tInterruptGroup::find(u32 id) { return static_cast<tInterruptGroup*>(_find(kInterruptGroupKey, id)); }

void tInterruptGroup::_dropReference()
{
   if (_servicesRunning == 0) return destroy(this);
   ++_droppedReferences;
}

tInterruptGroup::tInterruptGroup() : _manager{sBusManager}, _groupLock{tLock::create(nullptr)} {}
tInterruptGroup::~tInterruptGroup() { delete _groupLock; }

i32 tInterruptGroup::runAtomicOperation(iBusAtomicOperation& operation)
{
   bool const isHolder = (_lockHeld || _passesRunning != 0) && _holderKey == _manager->_getThreadKey();
   return isHolder ? operation.operateAtomically() : _runAtomicOperation(operation);
}

void tInterruptGroup::_setLockState(u32 held)
{
   _lockHeld = held != 0;
   _holderKey = held ? _manager->_getThreadKey() : 0;
}

u32 tInterruptGroup::_memberCount() const { return _members ? _members->size() : 0; }

tDeviceInterrupt* tInterruptGroup::_addDeviceInterrupt(tDeviceInterrupt* member, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return nullptr;
   if (!member) return status.set(kStatusInvalidObject, nullptr);
   if (!_groupLock) return status.set(kStatusMemoryFull, nullptr);

   tScopedLock held{*_groupLock};
   status.set(_members ? tMemberList::insertAtomically(*this, _members, _memberCount(), member)
                       : _addFirstMember(member));
   if (status.failed()) return nullptr;

   _startIndex = 0;
   return member;
}

i32 tInterruptGroup::_addFirstMember(tDeviceInterrupt* member)
{
   _members = tMemberList::create(member);
   if (!_members) return kStatusMemoryFull;

   i32 const result = _installHardwareHandler();
   if (result < 0) tMemberList::destroy(*this, _members);
   return result;
}

void tInterruptGroup::_removeDeviceInterrupt(tDeviceInterrupt*& handle, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (!handle) return status.set(kWarningInvalidObject);
   if (!_groupLock) return status.set(kStatusMemoryFull);

   tScopedLock held{*_groupLock};
   if (!_members || !_members->contains(handle)) {
      status.set(kWarningInvalidObject);
   } else if (_memberCount() == 1) {
      status.set(_removeLastMember());
   } else if (i32 const result = _members->removeAtomically(*this, handle); result < 0) {
      return status.set(result);
   }
   _startIndex = 0;
   handle = nullptr;
}

i32 tInterruptGroup::_removeLastMember()
{
   i32 const result = _removeHardwareHandler();
   tMemberList::destroy(*this, _members);
   return result;
}

i32 tInterruptGroup::_serviceHardwareInterrupt(tInterruptGroupServiceLevel level)
{
   tService const service{*this};
   switch (level) {
   case kServiceDirect:
   case kServiceFromHandler:
   case kServiceDirectAlternate: return _resolve();
   case kServiceIterativeDirect: return _resolveIteratively();
   case kServiceLocked:
   case kServiceIterativeLocked: {
      tAtomicCall pass{[this, level] { return level == kServiceLocked ? _resolve() : _resolveIteratively(); }};
      return runAtomicOperation(pass);
   }
   }
   return kStatusNotPossible;
}

i32 tInterruptGroup::_resolve()
{
   tPass const pass{*this};
   if (_memberCount() == 1) return i32(_members->front()->_resolve());

   bool const claimed = _sweep();
   _rotate();
   return claimed;
}

i32 tInterruptGroup::_resolveIteratively()
{
   tPass const pass{*this};
   bool claimed = false;
   while (_sweep()) claimed = true;
   _rotate();
   return claimed;
}

bool tInterruptGroup::_sweep()
{
   // A second resolver that runs inside the pass may change the list, so it is looked at afresh for each member.
   bool claimed = false;
   for (u32 asked = 0; asked < _memberCount(); ++asked)
      claimed |= (*_members)[(_startIndex + asked) % _memberCount()]->_resolve() != kBusInterruptNotMine;
   return claimed;
}

void tInterruptGroup::_rotate()
{
   if (++_startIndex >= _memberCount()) _startIndex = 0;
}

/// The entry lasts until the resolver has returned, also when the resolver ended it; the group may not.
void tInterruptGroup::_serviceSoftwareInterrupt(tISRData* entry)
{
   tInterruptGroup::_postSecondaryInterrupt(entry);
   if (iBus* bus = std::exchange(entry->releasedAfterwards, nullptr)) busDeleteBusObject(bus);
}

void* tInterruptGroup::_createSecondaryInterruptCookie(i32*) { return nullptr; }
bool tInterruptGroup::_isSecondaryThread(tISRData const*) const { return false; }
void tInterruptGroup::_destroySecondaryInterruptCookie(void*&) {}

void tInterruptGroup::_postSecondaryInterrupt(tISRData* entry)
{
   if (entry->second) entry->second->resolveThisInterrupt();
}
