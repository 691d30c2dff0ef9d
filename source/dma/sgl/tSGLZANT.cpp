#include <qvzor/core/tSGLZANT.h>

#include <utility>

iSGL::~iSGL() = default;

/// The sentinel is the pool's first entry, so its descriptor is all zeros.
template <typename tNode, typename tLink>
tSGLZANT<tNode, tLink>::tSGLZANT(i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;

   _sentinel = _pool.take();
   if (_sentinel)
      _sentinel->next = _sentinel->previous = _sentinel;
   else
      status.set(kStatusMemoryFull);
}

template <typename tNode, typename tLink>
tSGLZANT<tNode, tLink>::~tSGLZANT() = default;

template <typename tNode, typename tLink>
void tSGLZANT<tNode, tLink>::clear(i32*)
{
   tSGLEntry* entry = _sentinel->next;
   _sentinel->next = _sentinel->previous = _sentinel;
   while (entry != _sentinel) _pool.give(std::exchange(entry, entry->next));
}

template <typename tNode, typename tLink>
template <typename tFill>
void tSGLZANT<tNode, tLink>::_insertBefore(tSGLEntry* following, i32* callerStatus, tFill fill)
{
   tStatus status{callerStatus};
   if (status.failed()) return;

   auto* const entry = _pool.take();
   if (!entry) return status.set(kStatusMemoryFull);

   // The chip may be walking the chain: nothing points at the descriptor until it is complete.
   tSGLEntry* const preceding = following->previous;
   fill(entry->node);
   entry->node.setNextNodePhysicalAddress(following->node().getNodePhysicalAddress());
   if (preceding != _sentinel) preceding->node().setNextNodePhysicalAddress(entry->node.getNodePhysicalAddress());

   entry->next = following;
   entry->previous = preceding;
   preceding->next = following->previous = entry;
}

template <typename tNode, typename tLink>
void tSGLZANT<tNode, tLink>::insertNodeBefore(tSGLIterator& position, void* logicalAddress, u32 physicalAddress,
                                              u32 size, i32* status)
{
   _insertBefore(position.current, status, [&](tNode& node) {
      node.setMemoryLogicalAddress(logicalAddress);
      node.setMemoryPhysicalAddress(physicalAddress);
      node.setSize(size);
   });
}

template <typename tNode, typename tLink>
void tSGLZANT<tNode, tLink>::insertNodeBefore(tSGLIterator& position, u32 deviceAddress, void* logicalAddress,
                                              u32 physicalAddress, u32 size, i32* status)
{
   if (!tNode::kHasDeviceAddress) return tStatus{status}.set(kStatusNotSupported);

   _insertBefore(position.current, status, [&](tNode& node) {
      node.setMemoryLogicalAddress(logicalAddress);
      node.setMemoryPhysicalAddress(physicalAddress);
      node.setDeviceAddress(deviceAddress);
      node.setSize(size);
   });
}

template <typename tNode, typename tLink>
void tSGLZANT<tNode, tLink>::insertNodeBefore(tSGLIterator& position, u32 selfConfigAddress, i32* status)
{
   _insertBefore(position.current, status, [&](tNode& node) { node.setSelfConfigAddress(selfConfigAddress); });
}

template <typename tNode, typename tLink>
void tSGLZANT<tNode, tLink>::removeNode(tSGLIterator& position, i32* status)
{
   if (position.isEnd()) return tStatus{status}.set(kStatusInvalidValue);

   tSGLEntry* const entry = position.current;
   if (position != begin()) position.previous()->setNextNodePhysicalAddress(position->getNextNodePhysicalAddress());
   ++position;

   entry->previous->next = entry->next;
   entry->next->previous = entry->previous;
   _pool.give(entry);
}

template <typename tNode, typename tLink>
void tSGLZANT<tNode, tLink>::splitNode(tSGLIterator& position, u32 offset, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;
   if (position.isEnd()) return status.set(kStatusInvalidValue);

   iSGLNode& node = *position;
   u32 const size = node.getSize();
   if (offset == 0 || offset >= size) return status.set(kStatusBadOffset);
   if (node.isSelfConfigNode()) return status.set(kStatusInvalidValue);

   tSGLIterator const following = position.next();
   _insertBefore(following.current, status, [&](tNode& remainder) {
      auto* const logicalAddress = static_cast<u8*>(node.getMemoryLogicalAddress());
      remainder.setMemoryLogicalAddress(logicalAddress ? logicalAddress + offset : nullptr);
      remainder.setMemoryPhysicalAddress(node.getMemoryPhysicalAddress() + offset);
      if (tNode::kHasDeviceAddress) remainder.setDeviceAddress(node.getDeviceAddress() + offset);
      remainder.setSize(size - offset);
   });
   if (status.failed()) return;

   node.setSize(offset);
   position = following;
}

template <typename tNode, typename tLink>
void tSGLZANT<tNode, tLink>::insertListBefore(tSGLIterator&, iSGL*, i32* status)
{
   tStatus{status}.set(kStatusNotSupported);
}

template <typename tNode, typename tLink>
void tSGLZANT<tNode, tLink>::removeList(tSGLIterator&, tSGLIterator&, i32* status)
{
   tStatus{status}.set(kStatusNotSupported);
}

template <typename tNode, typename tLink>
void tSGLZANT<tNode, tLink>::copyAndAdjust(tMemBlockReferenceBase const&, i32* status)
{
   tStatus{status}.set(kStatusNotSupported);
}

template <typename tNode, typename tLink>
tSGLIterator tSGLZANT<tNode, tLink>::findNode(u32 offset, u32& offsetInNode, i32* callerStatus)
{
   offsetInNode = 0;
   tStatus status{callerStatus};
   if (status.failed()) return end();

   tSGLIterator lastData = end();
   for (tSGLIterator position = begin(); !position.isEnd(); ++position) {
      u32 const size = position->getSize();
      if (size == iSGLNode::kSelfConfigSize) continue;

      if (offset < size) {
         offsetInNode = offset;
         return position;
      }
      offset -= size;
      lastData = position;
   }
   if (offset != 0 || lastData.isEnd()) return status.set(kStatusBadOffset, end());

   offsetInNode = lastData->getSize();
   return lastData;
}

template class tSGLZANT<tSGLNodeZANTLong, tSGLNodeZANTLongLink>;
template class tSGLZANT<tSGLNodeZANTShort, tSGLNodeZANTShortLink>;
