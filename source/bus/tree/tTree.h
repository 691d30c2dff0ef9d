// The container behind the device tree. It takes no lock, and no operation recurses.
#pragma once

#include <qvzor/core/busHeap.h>
#include <qvzor/deviceTree.h>

class tDevice;

template <typename T>
struct tTreeNode {
   explicit tTreeNode(T const& value) : data{value} {}

   /// For either of the heaps that a tree takes its nodes from.
   static void operator delete(void* node) { _memDelete(node); }

   bool isValid() const { return check == this; }

   T data;
   tTreeNode* check = this;
   tTreeNode* firstChild = nullptr; ///< The newest.
   tTreeNode* previous = nullptr;
   tTreeNode* next = nullptr;
   tTreeNode* parent = nullptr;
};

template <typename T>
class iTreeObserver {
public:
   virtual ~iTreeObserver() = default;

   /// False ends the walk.
   virtual bool observe(T* data) = 0;
};

/// Ends the data of each node that it is shown, and frees the node.
template <typename T, typename tDataDestructor>
class tTreeDestructor final : public iTreeObserver<T> {
public:
   bool observe(T* data) override
   {
      static_assert(std::is_standard_layout_v<tTreeNode<T>>, "a node must lie where its data does");

      tDataDestructor{}(*data);
      delete reinterpret_cast<tTreeNode<T>*>(data);
      return true;
   }
};

/// Has a device destroyed by the device tree that made it. Null is ignored.
struct tDOTreeDataDestructor {
   void operator()(tDevice* device) const;
};

enum class tTreeAllocation : u32 { kModuleHeap, kBusManagerHeap };

/// The operations that return a status leave the tree as it was when they fail: kStatusInvalidObject for a node that
/// is null or damaged, or kStatusMemoryFull.
template <typename T>
class tTree {
public:
   using tNode = tTreeNode<T>;

   static void* operator new(std::size_t size, tTreeAllocation allocation) noexcept
   {
      return allocation == tTreeAllocation::kBusManagerHeap ? _busAllocate(size) : _memNew(u32(size), kMemNonPaged);
   }

   static void operator delete(void* tree) { _memDelete(tree); }

   explicit tTree(tTreeAllocation allocation) : _allocation{allocation} {}
   tTree(tTree const&) = delete;
   tTree& operator=(tTree const&) = delete;

   /// Destroys what the nodes hold, children first.
   ~tTree()
   {
      tTreeDestructor<T, tDOTreeDataDestructor> destructor;
      traverse(iDeviceTree::kFindDescendants, nullptr, destructor);
   }

   /// Adds a first child to `parent`. Without one, the new node becomes the root, above the old one.
   i32 insert(T const& data, tNode* parent, tNode** inserted);

   /// Frees a leaf and clears the pointer; kStatusInUse for a node with children.
   i32 remove(tNode*& node);

   /// Moves a node and all below it into a new tree.
   i32 detach(tNode* node, tTree*& subtree);

   /// Makes the root of `subtree` the first child of `parent`, or of the root. Deletes the emptied tree.
   i32 attach(tTree*& subtree, tNode* parent);

   /// Shows the observer the relatives of `start`. A null start stands above the root for kFindChildren and
   /// kFindDescendants, and for the root otherwise.
   void traverse(iDeviceTree::tFindMode mode, tNode* start, iTreeObserver<T>& observer);

   /// False for a node that was detached, or lies below one that was.
   bool contains(tNode const* node) const
   {
      while (node && node != _root) node = node->parent;
      return node != nullptr;
   }

private:
   static bool _isValid(tNode const* node) { return node && node->isValid(); }
   static void _adopt(tNode& parent, tNode& child);
   static bool _visitDescendants(tNode& start, iTreeObserver<T>& observer);
   static void _visitList(tNode* first, tNode const* leftOut, iTreeObserver<T>& observer);
   void _unlink(tNode& node);

   tNode* _root = nullptr;
   tTreeAllocation _allocation;
};

extern template class tTree<tDevice*>;
