// Reserved parts of memory windows, and the references, translations and copies that are built on them.
#include "bus/flavor/tBusWindowMapping.h"

#include <qvzor/core/tBusFlavor.h>
#include <qvzor/core/tSoup.h>

namespace {

/// The status for `length` bytes at `offset` of something `size` bytes long.
i32 checkRange(u64 offset, u64 length, u64 size)
{
   if (offset >= size) return kStatusBadOffset;
   return length == 0 || length > size - offset ? kStatusBadCount : kStatusSuccess;
}

/// The bytes of `repeatCount` records, or 0 when 64 bits cannot count them.
u64 totalOf(u32 const* chunks, u32 repeatCount)
{
   std::uint64_t total = 0;
   while (*chunks != 0) total += *chunks++;
   return __builtin_mul_overflow(total, repeatCount, &total) ? 0 : total;
}

// A reservation is handed out as a pointer to its first member.
static_assert(offsetof(tBusWindowReservation, address) == 0);

tBusWindowReservation* reservationAt(u64* address) { return reinterpret_cast<tBusWindowReservation*>(address); }
u64* handleOf(tBusWindowReservation* reservation) { return reinterpret_cast<u64*>(reservation); }

} // namespace

u64* tBusFlavor::mapWindow(u32 client, u32 process, u32 kernel, tBusWindowType type, u32 occurrence, u64 offset,
                           u64 size, i32* callerStatus)
{
   tStatus status{callerStatus};
   u32 const window = _getWindowNumber(type, occurrence, status) - 1;
   if (status.failed()) return nullptr;

   u32 const word = _windows->words[window];
   if (windowKindOf(word) != kWindowMemory) return status.set(kStatusBadWindowType, nullptr);
   if (client && (word & nWindowFlag::kPassThrough)) return status.set(kStatusWindowNotReservable, nullptr);

   tBusWindowMapping const* const busView = _findWindowMapping(kBusMappingBus, window);
   if (!busView) return status.set(kStatusNotPresent, nullptr);

   u64 const length = offset == 0 && size == 0 ? busView->mappedSize : size;
   status.set(checkRange(offset, length, busView->mappedSize));
   if (status.failed()) return nullptr;

   tBusMappingKind const kind = process && !kernel ? kBusMappingProcess : kBusMappingKernel;
   tBusWindowMapping const* const view = _acquireView(kind, window, status);
   if (!view) return nullptr;

   if (!liesBelow4GiB(view->mappedAddress + offset, length)) status.set(kStatusBadOffset);
   void* const storage = status.failed() ? nullptr : _busAllocate(sizeof(tBusWindowReservation));
   status.set(storage ? _addIngredient(kIngredientReservation, reinterpret_cast<uptr>(storage), storage)
                      : kStatusMemoryFull);
   if (status.failed()) {
      _busFree(storage);
      _releaseView(kind, window);
      return nullptr;
   }
   return handleOf(::new (storage) tBusWindowReservation{
      .address = view->mappedAddress + offset, .length = length, .kind = kind, .window = window, .offset = offset});
}

void tBusFlavor::unmapWindow(u64*& handle, i32*)
{
   auto* const reservation =
      static_cast<tBusWindowReservation*>(_removeIngredient(kIngredientReservation, reinterpret_cast<uptr>(handle)));
   if (!reservation) return;

   _releaseView(reservation->kind, reservation->window);
   _busFree(reservation);
   handle = nullptr;
}

void tBusFlavor::_releaseAllReservations()
{
   while (auto* handle = static_cast<u64*>(_locateIngredient(kIngredientReservation, tSoup::kAnySubkey)))
      unmapWindow(handle, nullptr);
}

tBusMemoryReference* tBusFlavor::mapMemory(u32 process, u32 kernel, tSSVector<tDevAddress> const& ranges,
                                           i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return nullptr;
   if (ranges.size() != 1) return status.set(kStatusBadSize, nullptr);

   void* const storage = _busAllocateZeroed(sizeof(tBusMemoryReference));
   if (!storage) return status.set(kStatusMemoryFull, nullptr);

   auto* reference = ::new (storage)
      tBusMemoryReference{.identity = reinterpret_cast<uptr>(storage), .bus = _bus, .isClientWindow = 1};
   auto const reserve = [&, &range = ranges.front()](bool inKernel, i32* result) {
      return reservationAt(mapWindow(reference->isClientWindow, process, inKernel, kBusWindowAll,
                                     range.windowOccurrence, range.offset, range.byteCount, result));
   };

   tStatus asClient;
   reference->kernelReservation = reserve(true, asClient);
   if (asClient.code() == kStatusWindowNotReservable) {
      reference->isClientWindow = 0;
      reference->kernelReservation = reserve(true, status);
   } else {
      status.set(asClient.code());
   }
   if (process && !kernel)
      reference->processReservation = reference->isClientWindow ? reserve(false, status) : reference->kernelReservation;

   if (status.failed()) {
      unmapMemory(reference, status);
      return nullptr;
   }
   reference->kernelAddress = reference->kernelReservation->address.low;
   if (reference->processReservation) reference->processAddress = reference->processReservation->address.low;
   return reference;
}

void tBusFlavor::unmapMemory(tBusMemoryReference*& reference, i32* status)
{
   if (!reference) return;

   u64* inProcess = handleOf(reference->processReservation);
   u64* inKernel = handleOf(reference->kernelReservation);
   if (reference->isClientWindow) unmapWindow(inProcess, status);
   unmapWindow(inKernel, status);
   _busFree(std::exchange(reference, nullptr));
}

void tBusFlavor::translateAddress(tBusMemoryReference const* reference, u64 offset, u64 length, u32& count,
                                  tBusMemoryTranslation* out, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;

   u32 const room = std::exchange(count, 0);
   if (!reference || !reference->kernelReservation) return status.set(kStatusInvalidObject);

   tBusWindowReservation const& reservation = *reference->kernelReservation;
   status.set(checkRange(offset, length, reservation.length));
   if (status.failed()) return;

   tBusWindowMapping const* const view = _findWindowMapping(reservation.kind, reservation.window);
   if (!view) return status.set(kStatusNotPossible);

   // A window is one range on the bus.
   count = 1;
   if (!out) return;
   if (room < count) return status.set(kStatusBadCount);

   out->address = u32(reservation.address + offset);
   out->length = length.low;
   out->pieces[0] = {.busAddress = u32(view->busAddress + reservation.offset + offset), .byteCount = length.low};
}

void tBusFlavor::copyMemory(iBusAccessor* sourceAccessor, tBusMemoryReference const* source, u64 sourceOffset,
                            iBusAccessor* destinationAccessor, tBusMemoryReference const* destination,
                            u64 destinationOffset, u32 const* chunks, u32 repeatCount, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;
   if (!chunks) return status.set(kStatusInvalidObject);

   u64 const total = totalOf(chunks, repeatCount);
   if (total == 0) return status.set(kStatusBadCount);
   if (!source || !destination) return status.set(kStatusInvalidObject);

   tBusWindowReservation const* const from = source->kernelReservation;
   tBusWindowReservation const* const to = destination->kernelReservation;
   if (from) status.set(checkRange(sourceOffset, total, from->length));
   if (to) status.set(checkRange(destinationOffset, total, to->length));
   if (!from && !to) status.set(kStatusNotSupported);
   if (!sourceAccessor && !destinationAccessor) status.set(kStatusInvalidObject);
   if (status.failed()) return;

   bool const backwards = from == to && sourceOffset < destinationOffset && destinationOffset < sourceOffset + total;
   iBusAccessor* const accessor = sourceAccessor ? sourceAccessor : destinationAccessor;
   accessor->copyMemory(sourceAccessor ? destinationAccessor : nullptr, false, backwards, source, sourceOffset,
                        destination, destinationOffset, chunks, repeatCount, total, *status);
}
