// The two descriptor formats of the ZANT family, and their nodes.
#pragma once

#include <qvzor/sgl.h>

// Descriptor words are little-endian. In the self-configuration form, `size` is iSGLNode::kSelfConfigSize and the
// third word is the next link in both formats.

struct tSGLNodeZANTLongLink {
   u32 size;
   u32 address;
   u32 deviceAddress;
   u32 next;
};

struct tSGLNodeZANTShortLink {
   u32 size;
   u32 address;
   u32 next;
};

static_assert(sizeof(tSGLNodeZANTLongLink) == 16 && sizeof(tSGLNodeZANTShortLink) == 12);

/// The descriptor is not the node's own: it lives in the list's pool.
template <typename tLink>
class tSGLNodeZANT final : public iSGLNode {
public:
   static constexpr bool kHasDeviceAddress = requires(tLink link) { link.deviceAddress; };

   tSGLNodeZANT(tLink* link, u32 nodePhysicalAddress) : _nodePhysicalAddress{nodePhysicalAddress}, _link{link} {}

   u32 getDeviceAddress(i32* status = nullptr) override;
   void* getMemoryLogicalAddress(i32* status = nullptr) override;
   u32 getMemoryPhysicalAddress(i32* status = nullptr) override;
   u32 getNextNodePhysicalAddress(i32* status = nullptr) override;
   u32 getNodePhysicalAddress(i32* status = nullptr) override;
   u32 getSelfConfigAddress(i32* status = nullptr) override;
   u32 getSize(i32* status = nullptr) override;
   bool isSelfConfigNode(i32* status = nullptr) override;

   void setDeviceAddress(u32 address, i32* status = nullptr) override;
   void setMemoryLogicalAddress(void* address, i32* status = nullptr) override;
   void setMemoryPhysicalAddress(u32 address, i32* status = nullptr) override;
   void setNextNodePhysicalAddress(u32 address, i32* status = nullptr) override;
   void setNodePhysicalAddress(u32 address, i32* status = nullptr) override;
   void setSelfConfigAddress(u32 address, i32* status = nullptr) override;
   void setSize(u32 size, i32* status = nullptr) override;

   tLink* _getLink() const { return _link; }

private:
   u32& _nextWord();

   void* _logicalAddress = nullptr;
   u32 _nodePhysicalAddress;
   tLink* _link;
};

extern template class tSGLNodeZANT<tSGLNodeZANTLongLink>;
extern template class tSGLNodeZANT<tSGLNodeZANTShortLink>;

using tSGLNodeZANTLong = tSGLNodeZANT<tSGLNodeZANTLongLink>;
using tSGLNodeZANTShort = tSGLNodeZANT<tSGLNodeZANTShortLink>;
