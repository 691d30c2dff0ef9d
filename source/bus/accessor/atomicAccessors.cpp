/*
 * Runs the accesses of an accessor as atomic operations of the bus that owns it. A public method
 * wraps its work in a lambda, `_dispatch` adds the handling of the status, and `runOn` gives the
 * result to the owner as a `tAtomicCall`. The lambdas refer to the caller's locals, so the owner
 * has to finish the work before `runAtomicOperation` returns. Both `_dispatch` templates are
 * defined here and so can be used in this file alone.
 */
#include "bus/tAtomicCall.h"

#include <qvzor/accessor.h>
#include <qvzor/status.h>

namespace {

/// Runs `access`, which returns a status, as one atomic operation of `owner`.
template <typename tAccess>
void runOn(iBus* owner, i32& status, tAccess access)
{
   // Without an owner the access does not run at all, and a read returns the 0 it started with.
   if (!owner) return tStatus{&status}.set(kStatusInvalidObject);

   tAtomicCall dispatcher{access};
   owner->runAtomicOperation(dispatcher, &status);
}

} // namespace

/// `access` gets a fresh status, which is then merged into the caller's.
template <typename tAccess>
void iBusAccessorAtomic::_dispatch(i32& status, tAccess access)
{
   runOn(_owner, status, [&] {
      // The access starts from success, so it does not see an error that the caller already had.
      // What it leaves here reaches the caller through the return value.
      i32 result = kStatusSuccess;
      access(result);
      return result;
   });
}

iBusAccessorAtomic::~iBusAccessorAtomic() = default;

void iBusAccessorAtomic::copyMemory(iBusAccessor* other, u32 handedOver, u32 backwards,
                                    tBusMemoryReference const* source, u64 sourceOffset,
                                    tBusMemoryReference const* destination, u64 destinationOffset, u32 const* chunks,
                                    u32 repeatCount, u64 byteCount, i32& status)
{
   _dispatch(status, [&](i32& result) {
      // The qualified call runs the base class's copy on this object. Its single accesses are
      // virtual and come back to the methods below, so the owner gets further atomic operations
      // from inside this one.
      iBusAccessor::copyMemory(other, handedOver, backwards, source, sourceOffset, destination, destinationOffset,
                               chunks, repeatCount, byteCount, result);
   });
}

void iBusAccessorAtomic::moveBlock(u32 toBus, u32 fixed, u64 busAddress, u64 localAddress, u64 byteCount, u32 width,
                                   i32& status)
{
   _dispatch(status, [&](i32& result) {
      iBusAccessor::moveBlock(toBus, fixed, busAddress, localAddress, byteCount, width, result);
   });
}

void iBusAccessorAtomic::write8(u64 const& address, u32 value, u32 mode, i32& status)
{
   _dispatch(status, [&](i32& result) { _write8(address, value, mode, result); });
}

void iBusAccessorAtomic::write16(u64 const& address, u32 value, u32 mode, i32& status)
{
   _dispatch(status, [&](i32& result) { _write16(address, value, mode, result); });
}

void iBusAccessorAtomic::write32(u64 const& address, u32 value, u32 mode, i32& status)
{
   _dispatch(status, [&](i32& result) { _write32(address, value, mode, result); });
}

void iBusAccessorAtomic::write64(u64 const& address, u64 value, u32 mode, i32& status)
{
   _dispatch(status, [&](i32& result) { _write64(address, value, mode, result); });
}

u8 iBusAccessorAtomic::read8(u64 const& address, u32 mode, i32& status)
{
   u8 value = 0;
   // The lambda hands back a status, so the value comes out through the captured local.
   _dispatch(status, [&](i32& result) { value = _read8(address, mode, result); });
   return value;
}

u16 iBusAccessorAtomic::read16(u64 const& address, u32 mode, i32& status)
{
   u16 value = 0;
   _dispatch(status, [&](i32& result) { value = _read16(address, mode, result); });
   return value;
}

u32 iBusAccessorAtomic::read32(u64 const& address, u32 mode, i32& status)
{
   u32 value = 0;
   _dispatch(status, [&](i32& result) { value = _read32(address, mode, result); });
   return value;
}

u64 iBusAccessorAtomic::read64(u64 const& address, u32 mode, i32& status)
{
   u64 value = 0;
   _dispatch(status, [&](i32& result) { value = _read64(address, mode, result); });
   return value;
}

void iBusAccessorAtomic::_read() {}
void iBusAccessorAtomic::_write() {}

template <typename tAccess>
void iDeviceAtomicAccessor::_dispatch(tAccess access)
{
   // The device accesses take no status parameter, so the outcome is read from `_status` after the
   // access. Nothing here resets it beforehand: an error from an earlier access can be returned
   // again.
   runOn(_owner, _status, [&] {
      access();
      return _status;
   });
}

iDeviceAtomicAccessor::~iDeviceAtomicAccessor() = default;

void iDeviceAtomicAccessor::write8(u8 const* address, u32 value, u32 mode)
{
   _dispatch([&] { _write8(address, value, mode); });
}

void iDeviceAtomicAccessor::write16(u16 const* address, u32 value, u32 mode)
{
   _dispatch([&] { _write16(address, value, mode); });
}

void iDeviceAtomicAccessor::write32(u32 const* address, u32 value, u32 mode)
{
   _dispatch([&] { _write32(address, value, mode); });
}

u8 iDeviceAtomicAccessor::read8(u8 const* address, u32 mode)
{
   u8 value = 0;
   _dispatch([&] { value = _read8(address, mode); });
   return value;
}

u16 iDeviceAtomicAccessor::read16(u16 const* address, u32 mode)
{
   u16 value = 0;
   _dispatch([&] { value = _read16(address, mode); });
   return value;
}

u32 iDeviceAtomicAccessor::read32(u32 const* address, u32 mode)
{
   u32 value = 0;
   _dispatch([&] { value = _read32(address, mode); });
   return value;
}
