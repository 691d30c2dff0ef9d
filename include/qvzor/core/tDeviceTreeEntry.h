#pragma once

#include <qvzor/core/busHeap.h>
#include <qvzor/core/tList.h>
#include <qvzor/vector.h>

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

   /// Under the device's lock: one record for each process that holds references.
   tSSVector<tDevProcessReference*, tSSBusManagerAllocator<tDevProcessReference*>> processReferences;

   /// How many observer and enumerator calls are using the device. Removal and deletion wait for 0.
   u32 referenceCount = 0;

   /// The thread that is delivering the device's removal events, or 0.
   u32 removingThread = 0;

   /// The thread whose insertion, removal, or stop or power request is under way for the device and all below it, or
   /// 0. Requests for any of them, and insertions below them, wait until it has told their observers.
   u32 claimingThread = 0;

   /// Set by the first insertion after the tree's construction, and never cleared.
   bool insertedOnce = false;

   /// Set before its bus object is demoted. Neither it nor a device below it gets another.
   bool deletionBegun = false;

   /// Deleted, but kept until the last process lets go.
   bool deletePending = false;
};
