#include <qvzor/core/tSGLNodeZANT.h>

#include "dma/sgl/vxworks/descriptorWord.h"

namespace {

bool isAllowed(i32* status) { return tStatus{status}.succeeded(); }
u32 load(u32 const& word, i32* status) { return isAllowed(status) ? loadDescriptorWord(word) : 0; }

void store(u32& word, u32 value, i32* status)
{
   if (isAllowed(status)) storeDescriptorWord(word, value);
}

} // namespace

iSGLNode::~iSGLNode() = default;

template <typename tLink>
u32& tSGLNodeZANT<tLink>::_nextWord()
{
   if constexpr (kHasDeviceAddress) {
      if (isSelfConfigNode()) return _link->deviceAddress;
   }
   return _link->next;
}

template <typename tLink>
u32 tSGLNodeZANT<tLink>::getDeviceAddress(i32* status)
{
   if constexpr (kHasDeviceAddress)
      return load(_link->deviceAddress, status);
   else
      return tStatus{status}.set(kStatusNotSupported, 0);
}

template <typename tLink>
void* tSGLNodeZANT<tLink>::getMemoryLogicalAddress(i32* status)
{
   return isAllowed(status) ? _logicalAddress : nullptr;
}

template <typename tLink>
u32 tSGLNodeZANT<tLink>::getMemoryPhysicalAddress(i32* status)
{
   return load(_link->address, status);
}

template <typename tLink>
u32 tSGLNodeZANT<tLink>::getNextNodePhysicalAddress(i32* status)
{
   return load(_nextWord(), status);
}

template <typename tLink>
u32 tSGLNodeZANT<tLink>::getNodePhysicalAddress(i32* status)
{
   return isAllowed(status) ? _nodePhysicalAddress : 0;
}

template <typename tLink>
u32 tSGLNodeZANT<tLink>::getSelfConfigAddress(i32* status)
{
   return load(_link->address, status);
}

template <typename tLink>
u32 tSGLNodeZANT<tLink>::getSize(i32* status)
{
   return load(_link->size, status);
}

template <typename tLink>
bool tSGLNodeZANT<tLink>::isSelfConfigNode(i32* status)
{
   return getSize(status) == kSelfConfigSize;
}

template <typename tLink>
void tSGLNodeZANT<tLink>::setDeviceAddress(u32 address, i32* status)
{
   if constexpr (kHasDeviceAddress)
      store(_link->deviceAddress, address, status);
   else
      tStatus{status}.set(kStatusNotSupported);
}

template <typename tLink>
void tSGLNodeZANT<tLink>::setMemoryLogicalAddress(void* address, i32* status)
{
   if (isAllowed(status)) _logicalAddress = address;
}

template <typename tLink>
void tSGLNodeZANT<tLink>::setMemoryPhysicalAddress(u32 address, i32* status)
{
   store(_link->address, address, status);
}

template <typename tLink>
void tSGLNodeZANT<tLink>::setNextNodePhysicalAddress(u32 address, i32* status)
{
   store(_nextWord(), address, status);
}

template <typename tLink>
void tSGLNodeZANT<tLink>::setNodePhysicalAddress(u32 address, i32* status)
{
   if (isAllowed(status)) _nodePhysicalAddress = address;
}

template <typename tLink>
void tSGLNodeZANT<tLink>::setSelfConfigAddress(u32 address, i32* status)
{
   store(_link->size, kSelfConfigSize, status);
   store(_link->address, address, status);
}

template <typename tLink>
void tSGLNodeZANT<tLink>::setSize(u32 size, i32* status)
{
   store(_link->size, size, status);
}

template class tSGLNodeZANT<tSGLNodeZANTLongLink>;
template class tSGLNodeZANT<tSGLNodeZANTShortLink>;
