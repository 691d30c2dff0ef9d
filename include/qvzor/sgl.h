// Scatter-gather lists: the processor's view of a chain of DMA descriptors.
//
// Lists and nodes have no lock. A descriptor is complete before another points at it, so nodes may be added to a chain
// that the chip is walking. Only adding a node may allocate.
#pragma once

#include <qvzor/memory.h>
#include <qvzor/status.h>

#include <new>

/// One descriptor: a piece of memory, or in the self-configuration form a block of programming for the chip to load.
class iSGLNode {
public:
   /// The size of a self-configuration node.
   static constexpr u32 kSelfConfigSize = 0xFFFFFFFF;

   virtual ~iSGLNode() = 0;

   /// kStatusNotSupported, like the setter, for a format without device addresses.
   virtual u32 getDeviceAddress(i32* status = nullptr) = 0;
   virtual void* getMemoryLogicalAddress(i32* status = nullptr) = 0;
   virtual u32 getMemoryPhysicalAddress(i32* status = nullptr) = 0;
   virtual u32 getNextNodePhysicalAddress(i32* status = nullptr) = 0;

   /// The address of the descriptor itself.
   virtual u32 getNodePhysicalAddress(i32* status = nullptr) = 0;
   virtual u32 getSelfConfigAddress(i32* status = nullptr) = 0;
   virtual u32 getSize(i32* status = nullptr) = 0;
   virtual bool isSelfConfigNode(i32* status = nullptr) = 0;

   virtual void setDeviceAddress(u32 address, i32* status = nullptr) = 0;
   virtual void setMemoryLogicalAddress(void* address, i32* status = nullptr) = 0;
   virtual void setMemoryPhysicalAddress(u32 address, i32* status = nullptr) = 0;

   /// Where the link is kept may depend on the form, so set it after a change of form.
   virtual void setNextNodePhysicalAddress(u32 address, i32* status = nullptr) = 0;
   virtual void setNodePhysicalAddress(u32 address, i32* status = nullptr) = 0;

   /// Also gives the descriptor the self-configuration form.
   virtual void setSelfConfigAddress(u32 address, i32* status = nullptr) = 0;
   virtual void setSize(u32 size, i32* status = nullptr) = 0;
};

/// The links of a list entry. The entry's node follows them in memory.
struct tSGLEntry {
   tSGLEntry* next = nullptr;
   tSGLEntry* previous = nullptr;

   iSGLNode& node() { return *std::launder(reinterpret_cast<iSGLNode*>(this + 1)); }
};

/// A position in a list, which is circular through a sentinel. The sentinel is `end()`; its descriptor, all zeros,
/// ends the chain.
struct tSGLIterator {
   tSGLEntry* sentinel = nullptr;
   tSGLEntry* current = nullptr;

   bool isEnd() const { return current == sentinel; }
   tSGLIterator next() const { return {sentinel, current->next}; }
   tSGLIterator previous() const { return {sentinel, current->previous}; }

   iSGLNode& operator*() const { return current->node(); }
   iSGLNode* operator->() const { return &current->node(); }
   tSGLIterator& operator++() { return *this = next(); }
   tSGLIterator& operator--() { return *this = previous(); }
   bool operator==(tSGLIterator const&) const = default;
};

class iSGL {
public:
   virtual ~iSGL() = 0;

   virtual tSGLIterator begin() = 0;
   virtual tSGLIterator end() = 0;
   virtual bool isEmpty() const = 0;

   /// Works whatever the status.
   virtual void clear(i32* status) = 0;

   // The iterator stays on its node. A failure changes nothing.

   virtual void insertNodeBefore(tSGLIterator& position, void* logicalAddress, u32 physicalAddress, u32 size,
                                 i32* status) = 0;
   virtual void insertNodeBefore(tSGLIterator& position, u32 deviceAddress, void* logicalAddress, u32 physicalAddress,
                                 u32 size, i32* status) = 0;
   virtual void insertNodeBefore(tSGLIterator& position, u32 selfConfigAddress, i32* status) = 0;

   /// Works whatever the status, and moves the iterator to the next node. kStatusInvalidValue at the end.
   virtual void removeNode(tSGLIterator& position, i32* status) = 0;

   /// Cuts a data node in two and moves the iterator past both. kStatusBadOffset unless `offset` is inside the node;
   /// kStatusInvalidValue at the end or on a self-configuration node.
   virtual void splitNode(tSGLIterator& position, u32 offset, i32* status) = 0;

   // The lists of the ZANT family answer these three with kStatusNotSupported.

   virtual void insertListBefore(tSGLIterator& position, iSGL* list, i32* status) = 0;
   virtual void removeList(tSGLIterator& first, tSGLIterator& last, i32* status) = 0;
   virtual void copyAndAdjust(tMemBlockReferenceBase const& block, i32* status) = 0;

   /// The data node that holds byte `offset` of the list. The end of the data is found as the end of the last data
   /// node; beyond it, kStatusBadOffset and `end()`.
   virtual tSGLIterator findNode(u32 offset, u32& offsetInNode, i32* status) = 0;
};
