#include <qvzor/core/tDMAChannelShell.h>

namespace {

template <typename tValue = void>
tValue refuse(i32* status)
{
   tStatus{status}.set(kStatusDefunct);
   return tValue();
}

} // namespace

tDMAChannelShell::tDMAChannelShell(iBus* bus, i32* status) : tDMAChannel{bus, status} {}
tDMAChannelShell::~tDMAChannelShell() = default;

void tDMAChannelShell::control(tDMAControl, i32* status) { refuse(status); }

tDMAAttrVal tDMAChannelShell::get(tDMAAttr, i32* status) { return refuse<tDMAAttrVal>(status); }
u32 tDMAChannelShell::get(tDMAU32Attr, i32* status) { return refuse<u32>(status); }
u64 tDMAChannelShell::get(tDMAU64Attr, i32* status) { return refuse<u64>(status); }
tDMABlockReference tDMAChannelShell::get(tDMABlockRefAttr, i32* status) { return refuse<tDMABlockReference>(status); }
void* tDMAChannelShell::get(u32, i32* status) { return refuse<void*>(status); }

void tDMAChannelShell::set(tDMAAttr, tDMAAttrVal const&, i32* status) { refuse(status); }
void tDMAChannelShell::set(tDMAU32Attr, u32 const&, i32* status) { refuse(status); }
void tDMAChannelShell::set(tDMAU64Attr, u64 const&, i32* status) { refuse(status); }
void tDMAChannelShell::set(tDMABlockRefAttr, tDMABlockReference const&, i32* status) { refuse(status); }
void tDMAChannelShell::set(u32, void* const&, i32* status) { refuse(status); }

void tDMAChannelShell::addObserver(tDMAObserverSpecification const&, i32* status) { refuse(status); }
void tDMAChannelShell::removeObserver(tDMAObserverSpecification const&, i32* status) { refuse(status); }
