// A bus object's interrupt reservations.
#include "bus/interrupt/tDeviceInterrupt.h"
#include "bus/object/tReservationLock.h"

namespace {

class tBusInterruptResolverForC final : public iBusInterruptResolver, public tBusUnregisteredBaseClass {
public:
   tBusInterruptResolverForC(tBusResolverFunction function, void* context) : _function{function}, _context{context} {}

   tBusInterruptStatusCode resolveThisInterrupt() override { return _function(_context); }

private:
   tBusResolverFunction const _function;
   void* const _context;
};

} // namespace

void* tBus::reserveInterruptResources(u32 key, u32 line, iBusInterruptResolver& first, i32* status)
{
   return _reserveInterrupt(key, line, &first, nullptr, false, status);
}

void* tBus::reserveInterruptResources(u32 key, u32 line, iBusInterruptResolver& first, iBusInterruptResolver& second,
                                      i32* status)
{
   return _reserveInterrupt(key, line, &first, &second, false, status);
}

void* tBus::reserveInterruptResources(u32 key, u32 line, tBusResolverFunction first, void* firstContext,
                                      tBusResolverFunction second, void* secondContext, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return nullptr;
   if (!first || !firstContext) return status.set(kStatusInvalidObject, nullptr);
   if (second && !secondContext) return status.set(kStatusInvalidParameter, nullptr);

   auto* const firstResolver = new tBusInterruptResolverForC{first, firstContext};
   auto* const secondResolver = second ? new tBusInterruptResolverForC{second, secondContext} : nullptr;
   if (!firstResolver || (second && !secondResolver)) status.set(kStatusMemoryFull);

   void* const interrupt = _reserveInterrupt(key, line, firstResolver, secondResolver, true, status);
   if (!interrupt) {
      delete secondResolver;
      delete firstResolver;
   }
   return interrupt;
}

void* tBus::_reserveInterrupt(u32 key, u32 line, iBusInterruptResolver* first, iBusInterruptResolver* second,
                              bool ownsResolvers, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return nullptr;
   if (_lines.empty()) return status.set(kStatusNotPresent, nullptr);
   if (line == 0 || line > _lines.size()) return status.set(kStatusInvalidValue, nullptr);

   tReservationLock held{*this};
   return _lines[line - 1]->_reserve(key, line - 1, first, second, ownsResolvers, status);
}

void tBus::relinquishInterruptResources(void*& interrupt, i32* callerStatus)
{
   if (!interrupt) return;

   tStatus status{callerStatus};
   if (_lines.empty()) return status.set(kWarningNoResources);

   auto const unlink = [&]() -> tDeviceInterrupt::tISRData* {
      tReservationLock held{*this};
      for (tDeviceInterrupt* line : _lines)
         if (line->_holds(interrupt)) return line->_unlink(interrupt, status);
      return status.set(kWarningInvalidObject, nullptr);
   };

   // Disposal waits for the second resolver, which may itself be waiting for those locks.
   tDeviceInterrupt::_dispose(unlink());
}
