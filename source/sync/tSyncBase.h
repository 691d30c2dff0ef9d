#pragma once

#include <qvzor/atomic.h>
#include <qvzor/sync.h>

/// What all species share: the open count, the flags, and the refusal of every optional operation.
class tSyncBase : public iSync {
public:
   using iSync::acquire;
   using iSync::release;

   u32 acquire(tAcquireAttr attribute, u32 timeoutMs, i32* status) override;
   void release(void* context, i32* status) override;
   u32 get(tAttribute attribute, i32* status) override;
   tKernelToken get(tAttributeKernelToken attribute, i32* status) override;
   void set(tAttribute attribute, u32 value, i32* status) override;
   void get(tAttribute attribute, void* buffer, u32* size, i32* status) override;
   void set(tAttribute attribute, void* buffer, u32 size, i32* status) override;

   void addReference() { ++_openCount; }

   /// True for the caller that gave back the last one.
   bool dropReference() { return _openCount-- == 1; }

protected:
   explicit tSyncBase(tParam const& param) : _flags{param.flags} {}

   /// The token, for the species that have one.
   tKernelToken _kernelToken(i32* status);

   /// `acquire` for the species to which the three plain attributes are all the same.
   u32 _acquirePlainly(tAcquireAttr attribute, u32 timeoutMs, i32* status);

private:
   tSyncAtomicU32 _openCount{0};
   u32 _flags;
};
