#pragma once

#include <qvzor/core/tList.h>
#include <qvzor/types.h>

class tDevice;
struct tDevProcessReference;

template <typename T>
class tTree;
template <typename T>
struct tTreeNode;

/// What the device tree keeps in each device. It changes under the tree lock, unless said otherwise.
struct tDeviceTreeEntry {
   struct tBridgeLink : tListLink {
      tDevice* device = nullptr;
   };

   /// The devices below a removed one still count as in the tree.
   bool isInTree() const { return node && !detachedSubtree; }

   /// These two also need the structure lock. A device that was removed with its children keeps its node, as the root
   /// of a tree of its own.
   tTreeNode<tDevice*>* node = nullptr;
   tTree<tDevice*>* detachedSubtree = nullptr;

   /// Under the structure lock: the device's place among those that have a bridge type.
   tBridgeLink bridgeLink;

   /// Under the device's lock: the first of a chain, one record for each process that holds references.
   tDevProcessReference* processReferences = nullptr;

   /// How many observer and enumerator calls are using the device. Removal and deletion wait for 0.
   u32 referenceCount = 0;

   /// The thread that is delivering the device's removal events, or 0.
   u32 removingThread = 0;

   /// Set by the first insertion after the tree's construction, and never cleared.
   bool insertedOnce = false;

   /// Its deletion, or that of a device above it, has begun: it gets no more bus objects.
   bool demoted = false;

   /// Deleted, but kept until the last process lets go.
   bool deletePending = false;
};
