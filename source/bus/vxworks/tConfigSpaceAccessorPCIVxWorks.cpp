#include "bus/vxworks/tConfigSpaceAccessorPCIVxWorks.h"

#include "bus/pciConfig.h"

#include <vx/pci.h>

namespace {

template <typename T>
struct tPlatformCalls;

template <>
struct tPlatformCalls<u8> {
   using tValue = std::uint8_t;
   static constexpr auto in = nVx::pciConfigInByte;
   static constexpr auto out = nVx::pciConfigOutByte;
};

template <>
struct tPlatformCalls<u16> {
   using tValue = std::uint16_t;
   static constexpr auto in = nVx::pciConfigInWord;
   static constexpr auto out = nVx::pciConfigOutWord;
};

template <>
struct tPlatformCalls<u32> {
   using tValue = std::uint32_t;
   static constexpr auto in = nVx::pciConfigInLong;
   static constexpr auto out = nVx::pciConfigOutLong;
};

bool checkOffset(u32 offset, u32 width, i32& status)
{
   bool const valid = offset < nPCI::kConfigSpaceSize && offset % width == 0;
   if (!valid) status = kStatusBadOffset;
   return valid;
}

bool checkResult(int result, i32& status)
{
   if (result == nVx::kError) status = mergeStatus(status, kStatusOSError);
   return result != nVx::kError;
}

} // namespace

tConfigSpaceAccessorPCIVxWorks::tConfigSpaceAccessorPCIVxWorks(iBus* owner, u32 bus, u32 device, u32 function)
   : tNarrowAccessor{owner}, _bus{bus}, _device{device}, _function{function}
{}

void tConfigSpaceAccessorPCIVxWorks::_setAddress(u32 bus, u32 device, u32 function)
{
   _bus = bus;
   _device = device;
   _function = function;
}

template <typename T>
T tConfigSpaceAccessorPCIVxWorks::_load(u32 offset, i32& status)
{
   if (!checkOffset(offset, sizeof(T), status)) return 0;

   typename tPlatformCalls<T>::tValue value = 0;
   int const result = tPlatformCalls<T>::in(int(_bus), int(_device), int(_function), int(offset), &value);
   return checkResult(result, status) ? value : 0;
}

template <typename T>
void tConfigSpaceAccessorPCIVxWorks::_store(u32 offset, T value, i32& status)
{
   if (!checkOffset(offset, sizeof(T), status)) return;

   checkResult(tPlatformCalls<T>::out(int(_bus), int(_device), int(_function), int(offset), value), status);
}

template u8 tConfigSpaceAccessorPCIVxWorks::_load(u32, i32&);
template u16 tConfigSpaceAccessorPCIVxWorks::_load(u32, i32&);
template u32 tConfigSpaceAccessorPCIVxWorks::_load(u32, i32&);
template void tConfigSpaceAccessorPCIVxWorks::_store(u32, u8, i32&);
template void tConfigSpaceAccessorPCIVxWorks::_store(u32, u16, i32&);
template void tConfigSpaceAccessorPCIVxWorks::_store(u32, u32, i32&);
