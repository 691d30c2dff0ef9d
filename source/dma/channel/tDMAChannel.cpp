// The construction of a channel, and its attributes.
#include <qvzor/core/tDMAChannel.h>

using namespace nDMAAccess;

namespace {

template <typename tID, typename tValue>
struct tRegistration {
   tID id;
   tValue value;
   u32 access = kAll;
};

constexpr tRegistration<tDMAAttr, tDMAAttrVal> kEnumeratedAttributes[]{
   {kDMAAttrDirection, kDMANoDirection},
   {kDMAAttrState, kDMAInactive},
   {kDMAAttrRingMode, kDMAFalse},
   {kDMAAttrControllerFamily, kDMANoFamily, kReadOnly},
   {kDMAAttrCanPause, kDMAFalse, kReadOnly},
   {kDMAAttrCanScatterGather, kDMAFalse, kReadOnly},
   {kDMAAttrCanRing, kDMAFalse, kReadOnly},
};

constexpr tRegistration<tDMAU32Attr, u32> kU32Attributes[]{
   {kDMAAttrBytesPerSample, 1},
   {kDMAAttrBytesPerTransfer, 1},
   {kDMAAttrDeviceWidth, 1},
   {kDMAAttrMemoryWidth, 1},
   {kDMAAttrChannelNumber, 0, kReadOnly},
   {kDMAAttrHardwareSource, 0},
   {kDMAAttrHardwareDestination, 0},
   {kDMAAttrBufferBytes, 0},
};

void _preSetPhysicalAddressOffset(iDMAChannel&, u32 const& offset, i32* status)
{
   if (offset != 0) tStatus{status}.set(kStatusNotSupported);
}

} // namespace

iDMAChannel::~iDMAChannel() = default;

tDMAChannel::tDMAChannel(iBus* bus, i32* status) : _bus{bus}
{
   for (auto const& [id, value, access] : kEnumeratedAttributes) _registerAttribute(id, value, status, access);
   for (auto const& [id, value, access] : kU32Attributes) _registerAttribute(id, value, status, access);
   _registerAttribute(kDMAAttrPhysicalAddressOffset, 0, status, kAll, nullptr, nullptr, _preSetPhysicalAddressOffset);
   _registerAttribute(kDMAAttrPauseAtSample, u64{}, status);
   _registerAttribute(kDMAAttrTotalSamples, u64{}, status, kNoPublicSet);
   _registerAttribute(kDMAAttrBufferSource, tDMABlockReference{}, status);
   _registerAttribute(kDMAAttrBufferDestination, tDMABlockReference{}, status);
}

tDMAChannel::~tDMAChannel() = default;

iDMAChannel* tDMAChannel::getMasterObject() { return this; }

bool tDMAChannel::_hasAnyAttributesChanged()
{
   return _enumeratedAttributes.hasChanges() || _u32Attributes.hasChanges() || _u64Attributes.hasChanges() ||
          _blockAttributes.hasChanges() || _pointerAttributes.hasChanges();
}

bool tDMAChannel::_haveSettingsChanged()
{
   return _enumeratedAttributes.hasChanges() || _u32Attributes.hasChanges() || _u64Attributes.hasChanges() ||
          _pointerAttributes.hasChanges();
}

void tDMAChannel::_clearAllChangedAttributes()
{
   _enumeratedAttributes.clearChanges();
   _u32Attributes.clearChanges();
   _u64Attributes.clearChanges();
   _blockAttributes.clearChanges();
   _pointerAttributes.clearChanges();
}

/// The operations of one kind of attribute. They are virtual, and so cannot be templates.
#define ZOR_DEFINE_DMA_ATTRIBUTE_KIND(tID, tValue, table)                                                              \
   tValue tDMAChannel::get(tID id, i32* status) { return table.read(id, kPublicGet, status); }                         \
   tValue tDMAChannel::_get(tID id, i32* status) { return table.read(id, kInternalGet, status); }                      \
   void tDMAChannel::_set(tID id, tValue const& value, i32* status) { table.write(id, value, kInternalSet, status); }  \
   void tDMAChannel::_registerAttribute(tID id, tValue const& value, i32* status, u32 access, tDMAGetHook<tValue> get, \
                                        tDMAGetHook<tValue> postGet, tDMASetHook<tValue> preSet,                       \
                                        tDMASetHook<tValue> postSet)                                                   \
   {                                                                                                                   \
      table.add({id, value, u8(access), false, get, postGet, preSet, postSet}, status);                                \
   }

#define ZOR_DEFINE_DMA_PUBLIC_SET(tID, tValue, table)                                                                  \
   void tDMAChannel::set(tID id, tValue const& value, i32* status) { table.write(id, value, kPublicSet, status); }

ZOR_DEFINE_DMA_ATTRIBUTE_KIND(tDMAAttr, tDMAAttrVal, _enumeratedAttributes)
ZOR_DEFINE_DMA_ATTRIBUTE_KIND(tDMAU32Attr, u32, _u32Attributes)
ZOR_DEFINE_DMA_ATTRIBUTE_KIND(tDMAU64Attr, u64, _u64Attributes)
ZOR_DEFINE_DMA_ATTRIBUTE_KIND(tDMABlockRefAttr, tDMABlockReference, _blockAttributes)
ZOR_DEFINE_DMA_ATTRIBUTE_KIND(u32, void*, _pointerAttributes)
ZOR_DEFINE_DMA_PUBLIC_SET(tDMAU32Attr, u32, _u32Attributes)
ZOR_DEFINE_DMA_PUBLIC_SET(tDMAU64Attr, u64, _u64Attributes)
ZOR_DEFINE_DMA_PUBLIC_SET(tDMABlockRefAttr, tDMABlockReference, _blockAttributes)
ZOR_DEFINE_DMA_PUBLIC_SET(u32, void*, _pointerAttributes)

/// The state is the state machine's to write. A driver's write that means a resume is carried out as one; any other
/// would leave the state machine, and the chip, apart from the attribute.
void tDMAChannel::set(tDMAAttr id, tDMAAttrVal const& value, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (id != kDMAAttrState) return _enumeratedAttributes.write(id, value, kPublicSet, status);

   bool const isResume = value == kDMARunning && _currentState && _currentState->state() == kDMAPaused;
   if (!isResume) return status.set(kStatusInvalidValue);
   control(kDMAStart, status);
}
