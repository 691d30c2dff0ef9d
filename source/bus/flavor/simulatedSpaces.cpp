// The RAM that stands behind the address ranges of a simulated device while its flavour is active.
#include "bus/flavor/tBusWindowMapping.h"

#include <qvzor/core/tBusFlavor.h>
#include <qvzor/core/tDevice.h>
#include <qvzor/core/tSoup.h>

#include <algorithm>

namespace {

constexpr tDevAttributeAddress kSimulatedLists[] = {kDevIOSpace, kDevMemorySpace};

} // namespace

bool tBusFlavor::_isSimulated() const
{
   return _device->get(kDevBusType) == kBusTypeSimulated || _device->get(kDevBusVariant) == kBusVariantSimulated;
}

void tBusFlavor::_allocateSimulatedSpaces(i32* callerStatus)
{
   tStatus status{callerStatus};
   if (!_device) return status.set(kStatusNotAvailable);
   if (!_isSimulated()) return;

   // The RAM is sized by the low word, while the window's views keep the whole count: a count that does not fit in
   // 32 bits would let accesses run past the block.
   for (tDevAttributeAddress const list : kSimulatedLists) {
      tSSVector<tDevAddress> const ranges = _device->get(list, status);
      if (status.failed()) return;
      if (std::ranges::any_of(ranges, [](tDevAddress const& range) { return range.byteCount.high != 0; }))
         return status.set(kStatusBadSize);
   }

   for (tDevAttributeAddress const list : kSimulatedLists) {
      tSSVector<tDevAddress> ranges = _device->get(list, status);
      for (tDevAddress& range : ranges) {
         void* const block = operator new[](range.byteCount.low, kMemZeroFill | kMemNonPaged, status);
         range.offset = reinterpret_cast<uptr>(block);
         if (block) status.set(_addIngredient(kIngredientSimulatedRAM, reinterpret_cast<uptr>(block), block));
         if (status.failed()) {
            _memDelete(block);
            break;
         }
      }
      if (!ranges.empty()) _device->set(list, ranges, status);
      if (status.failed()) return _freeSimulatedSpaces();
   }
}

void tBusFlavor::_freeSimulatedSpaces()
{
   if (!_locateIngredient(kIngredientSimulatedRAM, tSoup::kAnySubkey)) return;

   // The lists are the client's to write, so only the soup says which blocks are this flavour's.
   for (tDevAttributeAddress const list : kSimulatedLists) {
      tStatus status;
      tSSVector<tDevAddress> ranges = _device->get(list, status);
      for (tDevAddress& range : ranges) {
         if (_locateIngredient(kIngredientSimulatedRAM, range.offset.low)) range.offset = 0;
      }
      if (!ranges.empty()) _device->set(list, ranges, status);
   }
   while (void* const block = _removeIngredient(kIngredientSimulatedRAM, tSoup::kAnySubkey)) _memDelete(block);
}
