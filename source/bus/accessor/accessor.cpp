/*
 * Turns the pointer forms of an access into bus addresses and passes them to the address forms
 * with the accessor's own `_status`, where the outcome stays.
 */
#include <qvzor/accessor.h>

namespace {

// The pointer becomes the low word and the high word is zero, so these forms reach the first 4 GB
// of the bus.
u64 busAddressOf(void const* pointer) { return {0, u32(reinterpret_cast<uptr>(pointer))}; }

} // namespace

iDeviceAccessor::~iDeviceAccessor() = default;
iBusAccessor::~iBusAccessor() = default;

void iBusAccessor::write8(u8 const* address, u32 value, u32 mode)
{
   write8(busAddressOf(address), value, mode, _status);
}

void iBusAccessor::write16(u16 const* address, u32 value, u32 mode)
{
   write16(busAddressOf(address), value, mode, _status);
}

void iBusAccessor::write32(u32 const* address, u32 value, u32 mode)
{
   write32(busAddressOf(address), value, mode, _status);
}

u8 iBusAccessor::read8(u8 const* address, u32 mode) { return read8(busAddressOf(address), mode, _status); }
u16 iBusAccessor::read16(u16 const* address, u32 mode) { return read16(busAddressOf(address), mode, _status); }
u32 iBusAccessor::read32(u32 const* address, u32 mode) { return read32(busAddressOf(address), mode, _status); }

void iBusAccessor::read() {}
void iBusAccessor::write() {}
