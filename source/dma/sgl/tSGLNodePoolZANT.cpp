#include <qvzor/core/tSGLZANT.h>

#include "pimm/osMemory.h"

namespace {

// A block lies within one page, so one translation serves all of its descriptors.
constexpr u32 kBlockSize = 4000;
constexpr u32 kBlockAlignment = 4096;
constexpr tMemAllocationFlags kBlockFlags = kMemFixedManager | kMemNonPaged | kMemContiguous;

} // namespace

template <typename tNode, typename tLink>
tSGLNodePoolZANT<tNode, tLink>::~tSGLNodePoolZANT()
{
   while (!_blocks.empty()) _dropLastBlock();
}

template <typename tNode, typename tLink>
auto tSGLNodePoolZANT<tNode, tLink>::take() -> tEntry*
{
   if (!_freeEntries) _growNodeList(tStatus{});
   if (!_freeEntries) return nullptr;

   auto* const entry = static_cast<tEntry*>(_freeEntries);
   _freeEntries = entry->next;
   return ::new (entry) tEntry{entry->node._getLink(), entry->node.getNodePhysicalAddress()};
}

template <typename tNode, typename tLink>
void tSGLNodePoolZANT<tNode, tLink>::give(tSGLEntry* entry)
{
   entry->next = _freeEntries;
   _freeEntries = entry;
}

/// All memory is at hand before the first entry is built, so a failure has only its block to take back.
template <typename tNode, typename tLink>
void tSGLNodePoolZANT<tNode, tLink>::_growNodeList(i32* callerStatus)
{
   constexpr u32 kEntriesPerBlock = kBlockSize / sizeof(tEntry);
   static_assert(sizeof(tEntry) == sizeof(tSGLEntry) + sizeof(tNode),
                 "an iterator finds the node right after the links");
   static_assert(sizeof(tEntry) >= sizeof(tLink), "one block of descriptors must serve one block of entries");

   tStatus status{callerStatus};
   auto* const entries = static_cast<tEntry*>(_addBlock(kBlockFlags, status));
   if (status.failed()) return;

   tFreeLinks const moreLinks = _freeLinks.count < kEntriesPerBlock ? _growLinkList(status) : tFreeLinks{};
   if (status.failed()) return _dropLastBlock();

   for (u32 i = 0; i < kEntriesPerBlock; ++i) {
      if (_freeLinks.count == 0) _freeLinks = moreLinks;
      u32 const link = --_freeLinks.count;
      give(::new (entries + i) tEntry{_freeLinks.first + link, u32(_freeLinks.physicalAddress + link * sizeof(tLink))});
   }
}

template <typename tNode, typename tLink>
auto tSGLNodePoolZANT<tNode, tLink>::_growLinkList(i32* callerStatus) -> tFreeLinks
{
   tStatus status{callerStatus};
   tFreeLinks links{.first = static_cast<tLink*>(_addBlock(kBlockFlags | kMemZeroFill, status)),
                    .count = kBlockSize / sizeof(tLink)};
   if (status.failed()) return {};

   status.set(_osGetDMAPhysicalAddress(links.first, kMemOriginPageLocked, 0, &links.physicalAddress));
   if (status.failed()) _dropLastBlock();
   return links;
}

template <typename tNode, typename tLink>
void* tSGLNodePoolZANT<tNode, tLink>::_addBlock(tMemAllocationFlags flags, i32* callerStatus)
{
   tStatus status{callerStatus};
   tMemBlockReferenceBase block;
   block.allocate(kBlockSize, status, flags, kBlockAlignment);
   if (status.succeeded() && !_blocks.push_back(block)) status.set(kStatusMemoryFull);
   if (status.failed()) block.free(nullptr);
   return block.getPointer(status);
}

template <typename tNode, typename tLink>
void tSGLNodePoolZANT<tNode, tLink>::_dropLastBlock()
{
   _blocks.pop_back().free(nullptr);
}

template class tSGLNodePoolZANT<tSGLNodeZANTLong, tSGLNodeZANTLongLink>;
template class tSGLNodePoolZANT<tSGLNodeZANTShort, tSGLNodeZANTShortLink>;
