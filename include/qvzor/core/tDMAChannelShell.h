#pragma once

#include <qvzor/core/tDMAChannel.h>

/// Built in the storage of a channel whose device has gone, so that the driver's pointer stays valid. Everything fails
/// with kStatusDefunct, and reads answer 0.
class tDMAChannelShell : public tDMAChannel {
public:
   tDMAChannelShell(iBus* bus, i32* status);
   ~tDMAChannelShell() override;

   void control(tDMAControl code, i32* status) override;

   tDMAAttrVal get(tDMAAttr id, i32* status) override;
   u32 get(tDMAU32Attr id, i32* status) override;
   u64 get(tDMAU64Attr id, i32* status) override;
   tDMABlockReference get(tDMABlockRefAttr id, i32* status) override;
   void* get(u32 id, i32* status) override;

   void set(tDMAAttr id, tDMAAttrVal const& value, i32* status) override;
   void set(tDMAU32Attr id, u32 const& value, i32* status) override;
   void set(tDMAU64Attr id, u64 const& value, i32* status) override;
   void set(tDMABlockRefAttr id, tDMABlockReference const& value, i32* status) override;
   void set(u32 id, void* const& value, i32* status) override;

   void addObserver(tDMAObserverSpecification const& specification, i32* status) override;
   void removeObserver(tDMAObserverSpecification const& specification, i32* status) override;

protected:
   virtual void _dmaChannelShellReserved0() {}
   virtual void _dmaChannelShellReserved1() {}
   virtual void _dmaChannelShellReserved2() {}
   virtual void _dmaChannelShellReserved3() {}
   virtual void _dmaChannelShellReserved4() {}
   virtual void _dmaChannelShellReserved5() {}
   virtual void _dmaChannelShellReserved6() {}
   virtual void _dmaChannelShellReserved7() {}
   virtual void _dmaChannelShellReserved8() {}
   virtual void _dmaChannelShellReserved9() {}
};

static_assert(sizeof(tDMAChannelShell) == sizeof(tDMAChannel), "the shell must fit in the storage of any channel");
