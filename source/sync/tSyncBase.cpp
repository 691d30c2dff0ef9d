#include "sync/tSyncBase.h"

namespace {

void refuse(i32* status) { tStatus{status}.set(kStatusNotSupported); }

} // namespace

u32 tSyncBase::acquire(tAcquireAttr, u32, i32* status)
{
   refuse(status);
   return 0;
}

void tSyncBase::release(void*, i32* status) { refuse(status); }

u32 tSyncBase::get(tAttribute, i32* status)
{
   refuse(status);
   return 0;
}

iSync::tKernelToken tSyncBase::get(tAttributeKernelToken, i32* status)
{
   refuse(status);
   return {};
}

void tSyncBase::set(tAttribute, u32, i32* status) { refuse(status); }
void tSyncBase::get(tAttribute, void*, u32*, i32* status) { refuse(status); }
void tSyncBase::set(tAttribute, void*, u32, i32* status) { refuse(status); }

iSync::tKernelToken tSyncBase::_kernelToken(i32* status)
{
   if (tStatus{status}.failed()) return {};
   return {reinterpret_cast<uptr>(static_cast<iSync*>(this)), _flags};
}

u32 tSyncBase::_acquirePlainly(tAcquireAttr attribute, u32 timeoutMs, i32* status)
{
   if (attribute > kAcquireUninterruptible) return tSyncBase::acquire(attribute, timeoutMs, status);
   return acquire(timeoutMs, status);
}
