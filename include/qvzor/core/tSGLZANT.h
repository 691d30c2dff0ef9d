// The scatter-gather lists of the ZANT family, and the pools that their nodes come from.
#pragma once

#include <qvzor/core/tSGLNodeZANT.h>
#include <qvzor/vector.h>

/// List entries, each tied to a descriptor whose physical address is known. It grows by blocks and never shrinks.
template <typename tNode, typename tLink>
class tSGLNodePoolZANT {
public:
   struct tEntry : tSGLEntry {
      tEntry(tLink* link, u32 physicalAddress) : node{link, physicalAddress} {}
      tNode node;
   };

   tSGLNodePoolZANT() = default;
   ~tSGLNodePoolZANT();
   tSGLNodePoolZANT(tSGLNodePoolZANT const&) = delete;
   tSGLNodePoolZANT& operator=(tSGLNodePoolZANT const&) = delete;

   /// An entry with a fresh node, whose descriptor holds what its last user left; null when memory runs out.
   tEntry* take();
   void give(tSGLEntry* entry);

private:
   /// The descriptors of one block that no entry has yet.
   struct tFreeLinks {
      tLink* first = nullptr;
      u32 physicalAddress = 0;
      u32 count = 0;
   };

   void _growNodeList(i32* status);
   tFreeLinks _growLinkList(i32* status);
   void* _addBlock(tMemAllocationFlags flags, i32* status);
   void _dropLastBlock();

   tSGLEntry* _freeEntries = nullptr; ///< a stack through `next`, so that giving back cannot fail
   tFreeLinks _freeLinks;
   tSSVector<tMemBlockReferenceBase> _blocks;
};

template <typename tNode, typename tLink>
class tSGLZANT final : public iSGL {
public:
   /// A list whose construction failed may only be destroyed.
   explicit tSGLZANT(i32* status);
   ~tSGLZANT() override;

   tSGLIterator begin() override { return {_sentinel, _sentinel->next}; }
   tSGLIterator end() override { return {_sentinel, _sentinel}; }
   bool isEmpty() const override { return _sentinel->next == _sentinel; }
   void clear(i32* status) override;

   void insertNodeBefore(tSGLIterator& position, void* logicalAddress, u32 physicalAddress, u32 size,
                         i32* status) override;
   void insertNodeBefore(tSGLIterator& position, u32 deviceAddress, void* logicalAddress, u32 physicalAddress, u32 size,
                         i32* status) override;
   void insertNodeBefore(tSGLIterator& position, u32 selfConfigAddress, i32* status) override;
   void removeNode(tSGLIterator& position, i32* status) override;
   void splitNode(tSGLIterator& position, u32 offset, i32* status) override;
   void insertListBefore(tSGLIterator& position, iSGL* list, i32* status) override;
   void removeList(tSGLIterator& first, tSGLIterator& last, i32* status) override;
   void copyAndAdjust(tMemBlockReferenceBase const& block, i32* status) override;
   tSGLIterator findNode(u32 offset, u32& offsetInNode, i32* status) override;

private:
   template <typename tFill>
   void _insertBefore(tSGLEntry* following, i32* status, tFill fill);

   tSGLEntry* _sentinel = nullptr;
   tSGLNodePoolZANT<tNode, tLink> _pool;
};

extern template class tSGLNodePoolZANT<tSGLNodeZANTLong, tSGLNodeZANTLongLink>;
extern template class tSGLNodePoolZANT<tSGLNodeZANTShort, tSGLNodeZANTShortLink>;
extern template class tSGLZANT<tSGLNodeZANTLong, tSGLNodeZANTLongLink>;
extern template class tSGLZANT<tSGLNodeZANTShort, tSGLNodeZANTShortLink>;

using tSGLZANTLong = tSGLZANT<tSGLNodeZANTLong, tSGLNodeZANTLongLink>;
using tSGLZANTShort = tSGLZANT<tSGLNodeZANTShort, tSGLNodeZANTShortLink>;
