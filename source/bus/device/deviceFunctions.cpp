// The plain-function forms of iDevice.
#include "bus/device/copyList.h"
#include "bus/device/copyTextForm.h"
#include "util/isUsable.h"

#include <qvzor/device.h>

#include <algorithm>

namespace {

// Offers the methods of iDevice as plain functions that take a device pointer and plain blocks of
// data. An unusable device gives zero, an empty value or null, and the status tells why. Lists go
// out through getList as a single block made by copyList, and come in through setList, which turns
// the block into a vector first. Returned lists and strings are copies that belong to the caller.
template <typename tList, typename tIndex>
tList* getList(iDevice* device, tIndex index, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (!isUsable(device, status)) return nullptr;

   auto const entries = device->get(index, status);
   // Null means failure; a device without entries gives a list whose count is 0.
   return status.failed() ? nullptr : copyList<tList>(entries, status);
}

// `tEntry` comes first because it cannot be deduced from the arguments; callers name it and leave
// the rest to the compiler.
template <typename tEntry, typename tIndex, typename tList>
void setList(iDevice* device, tIndex index, tList const* list, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed() || !isUsable(device, status) || !isUsable(list, status)) return;

   tSSVector<tEntry> entries(list->count);
   // When memory runs out the device has not been touched yet.
   if (!entries.insert(entries.end(), list->entries(), list->count)) return status.set(kStatusMemoryFull);
   device->set(index, entries, status);
}

} // namespace

u32 iDevice_getU32(iDevice* device, tDevAttribute32Bit index, i32* status)
{
   // 0 can also be a real value, so only the status tells the two apart.
   return isUsable(device, status) ? device->get(index, status) : 0;
}

tDevEnumeratedAttributes iDevice_getEnumerated(iDevice* device, tDevAttributeEnumerated index, i32* status)
{
   return isUsable(device, status) ? device->get(index, status) : tDevEnumeratedAttributes{};
}

tDevSignalList* iDevice_getSignal(iDevice* device, tDevAttributeSignal index, i32* status)
{
   return getList<tDevSignalList>(device, index, status);
}

tDevAddressList* iDevice_getAddress(iDevice* device, tDevAttributeAddress index, i32* status)
{
   return getList<tDevAddressList>(device, index, status);
}

char* iDevice_getString(iDevice* device, tDevAttributeString index, i32* callerStatus)
{
   tStatus status{callerStatus};
   tSSString text;
   if (isUsable(device, status)) device->getString(index, text, status);
   if (status.failed()) return nullptr;

   // One more than the length makes room for the terminator, which copy_n brings along: "ABC"
   // takes four characters.
   char* const copy = new (kMemNonPaged, status) char[text.length() + 1];
   if (copy) std::copy_n(text.c_str(), text.length() + 1, copy);
   return copy;
}

// Passes on the device's own pointer; unlike for lists and strings, no copy is made here.
void* iDevice_getOS(iDevice* device, tDevAttributeOS code, i32* status)
{
   return isUsable(device, status) ? device->get(code, status) : nullptr;
}

tDevUserData* iDevice_getUserData(iDevice* device, u32 key, i32* status)
{
   return isUsable(device, status) ? device->get(key, status) : nullptr;
}

// There is no status, so a null device simply gives 0.
u32 iDevice_getMasterObject(iDevice* device) { return device ? device->getMasterObject() : 0; }

void iDevice_setU32(iDevice* device, tDevAttribute32Bit index, u32 value, i32* status)
{
   if (isUsable(device, status)) device->set(index, value, status);
}

void iDevice_setEnumerated(iDevice* device, tDevAttributeEnumerated index, tDevEnumeratedAttributes value, i32* status)
{
   if (isUsable(device, status)) device->set(index, value, status);
}

void iDevice_setSignal(iDevice* device, tDevAttributeSignal index, tDevSignalList const* list, i32* status)
{
   setList<tDevSignal>(device, index, list, status);
}

void iDevice_setAddress(iDevice* device, tDevAttributeAddress index, tDevAddressList const* list, i32* status)
{
   setList<tDevAddress>(device, index, list, status);
}

void iDevice_setOS(iDevice* device, tDevAttributeOS code, u32 size, void* bytes, i32* status)
{
   if (isUsable(device, status)) device->set(code, size, bytes, status);
}

void iDevice_setUserData(iDevice* device, u32 key, tDevUserData const* record, i32* status)
{
   if (isUsable(device, status)) device->set(key, record, status);
}

void iDevice_toString(iDevice* device, char* buffer, u32* size, i32* status)
{
   // `*size` goes in as the room in the buffer and comes out as the room needed, terminator
   // included. With `*size` 0 the buffer may be null, which is the way to ask for the length
   // first.
   if (isUsable(device, status)) copyTextForm(*device, buffer, size, status);
}
