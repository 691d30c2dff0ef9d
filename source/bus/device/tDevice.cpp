// The life of a device, and what it holds for others.
#include <qvzor/core/tDevice.h>

#include "bus/device/osDescriptorLayout.h"
#include "bus/device/tDevAttributeTables.h"

#include <qvzor/core/tLock.h>
#include <qvzor/sync.h>

#include <algorithm>
#include <functional>

namespace {

bool haveSameBytes(tDevUserData const& a, tDevUserData const& b)
{
   return std::equal(a.bytes(), a.bytes() + a.size, b.bytes(), b.bytes() + b.size);
}

} // namespace

iDevice::~iDevice() = default;

tDevice::tDevice(tDeviceTree* tree, tDevStorageAccessor* storage, u32 handle, i32* callerStatus)
   : _tree{tree}, _storage{storage}, _handle{handle}, _observers{kMemNonPaged}
{
   tStatus status{callerStatus};
   if (status.failed()) return;

   _osDescriptor.set(nOSDescriptor::kBusType, nOSDescriptor::kLegacyUnknown);
   _osDescriptor.set(nOSDescriptor::kBridgeType, nOSDescriptor::kLegacyUnknown);
   _osDescriptor.set(nOSDescriptor::kSpareCode, kCodeUnknown);
   _osDescriptor.set(nOSDescriptor::kDeviceClass, kCodeUnknown);

   _attributes = new tDevAttributeTables{*this};
   if (!_attributes || _attributes->failed() || _userData.failed() || _treeEntry.processReferences.failed()) {
      status.set(kStatusMemoryFull);
      return;
   }
   _attributes->of(kDevHandle).preset(kDevHandle, handle);

   _lock = tLock::create(status);
   _observerLock = syncOpen({.species = iSync::kIsrLock}, status);
   _createBusResetObserverGroup(status);
}

tDevice::~tDevice()
{
   _removeBusResetObserverGroup();
   _setSavedWindowDescriptor(nullptr, nullptr);
   _deleteStreamFactory();
   delete _lock;
   syncClose(_observerLock);
   delete _attributes;
}

void tDevice::_setSavedWindowDescriptor(tBusWindowDescriptor* descriptor, i32* status)
{
   if (tStatus{status}.failed() || descriptor == _savedWindowDescriptor) return;
   _memDelete(std::exchange(_savedWindowDescriptor, descriptor));
}

bool tDevice::_hasNoProcessReferences()
{
   tScopedLock held{*_lock};
   return _treeEntry.processReferences.empty();
}

bool tDevice::_patternMatches(tDevice& candidate)
{
   // A search by user data is a use of the candidate's records, also of those that the store has still to give it.
   bool wantsUserData = false;
   {
      tScopedLock held{*_lock};
      wantsUserData = !_userData.empty();
   }
   if (wantsUserData) candidate._loadUserDataLeftUnread(nullptr);

   tDevice* const other = &candidate;
   tScopedLock lowerHeld{*std::min<tDevice*>(this, other, std::less{})->_lock};
   tScopedLock higherHeld{*std::max<tDevice*>(this, other, std::less{})->_lock};

   auto const candidateHas = [&](tDevUserDataNode const& wanted) {
      tDevUserDataNode const* const found = candidate._findUserData(wanted.key);
      return found && haveSameBytes(*found->record, *wanted.record);
   };
   return _attributes->isMatchedBy(*candidate._attributes) && std::ranges::all_of(_userData, candidateHas);
}
