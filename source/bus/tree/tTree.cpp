#include "bus/tree/tTree.h"

#include <qvzor/core/tDevice.h>
#include <qvzor/core/tDeviceTree.h>

#include <utility>

void tDOTreeDataDestructor::operator()(tDevice* device) const
{
   if (device) device->_getTree()._destroyDeviceObject(device);
}

template <typename T>
i32 tTree<T>::insert(T const& data, tNode* parent, tNode** inserted)
{
   if (inserted) *inserted = nullptr;
   if (tNode const* const neighbour = parent ? parent : _root; neighbour && !neighbour->isValid())
      return kStatusInvalidObject;

   void* const storage = operator new(sizeof(tNode), _allocation);
   if (!storage) return kStatusMemoryFull;
   auto* const node = ::new (storage) tNode{data};

   if (parent && _root) {
      _adopt(*parent, *node);
   } else {
      if (_root) _adopt(*node, *_root);
      _root = node;
   }
   if (inserted) *inserted = node;
   return kStatusSuccess;
}

template <typename T>
i32 tTree<T>::remove(tNode*& node)
{
   if (!_isValid(node)) return kStatusInvalidObject;
   if (node->firstChild) return kStatusInUse;

   _unlink(*node);
   delete std::exchange(node, nullptr);
   return kStatusSuccess;
}

template <typename T>
i32 tTree<T>::detach(tNode* node, tTree*& subtree)
{
   subtree = nullptr;
   if (!_isValid(node)) return kStatusInvalidObject;

   subtree = new (_allocation) tTree{tTreeAllocation::kBusManagerHeap};
   if (!subtree) return kStatusMemoryFull;

   _unlink(*node);
   subtree->_root = node;
   return kStatusSuccess;
}

template <typename T>
i32 tTree<T>::attach(tTree*& subtree, tNode* parent)
{
   if (!parent) parent = _root;
   if (!subtree || !_isValid(parent)) return kStatusInvalidObject;

   if (subtree->_root) _adopt(*parent, *std::exchange(subtree->_root, nullptr));
   delete std::exchange(subtree, nullptr);
   return kStatusSuccess;
}

template <typename T>
void tTree<T>::traverse(iDeviceTree::tFindMode mode, tNode* start, iTreeObserver<T>& observer)
{
   if (!_root) return;

   tNode& origin = start ? *start : *_root;
   switch (mode) {
   case iDeviceTree::kFindAncestors:
      for (tNode* node = origin.parent; node && observer.observe(&node->data);) node = node->parent;
      break;
   case iDeviceTree::kFindParent:
      if (origin.parent) observer.observe(&origin.parent->data);
      break;
   case iDeviceTree::kFindSiblings:
      if (origin.parent) _visitList(origin.parent->firstChild, &origin, observer);
      break;
   case iDeviceTree::kFindChildren: _visitList(start ? start->firstChild : _root, nullptr, observer); break;
   case iDeviceTree::kFindDescendants:
      if (_visitDescendants(origin, observer) && !start) observer.observe(&origin.data);
      break;
   }
}

template <typename T>
void tTree<T>::_adopt(tNode& parent, tNode& child)
{
   child.parent = &parent;
   child.next = std::exchange(parent.firstChild, &child);
   if (child.next) child.next->previous = &child;
}

/// The order that callers rely on: what lies below each child, newest child first; then the children, oldest first.
/// A node is not touched after it was shown, so the observer may free it.
template <typename T>
bool tTree<T>::_visitDescendants(tNode& start, iTreeObserver<T>& observer)
{
   auto const lowestBelow = [](tNode* node) {
      while (node->firstChild) node = node->firstChild;
      return node;
   };

   // Everything below `done` has been shown.
   for (tNode* done = lowestBelow(&start); done != &start;) {
      if (done->next) {
         done = lowestBelow(done->next);
         continue;
      }
      for (tNode* child = std::exchange(done, done->parent); child;)
         if (!observer.observe(&std::exchange(child, child->previous)->data)) return false;
   }
   return true;
}

template <typename T>
void tTree<T>::_visitList(tNode* first, tNode const* leftOut, iTreeObserver<T>& observer)
{
   for (tNode* node = first; node; node = node->next)
      if (node != leftOut && !observer.observe(&node->data)) return;
}

template <typename T>
void tTree<T>::_unlink(tNode& node)
{
   if (node.next) node.next->previous = node.previous;

   if (node.previous)
      node.previous->next = node.next;
   else if (node.parent)
      node.parent->firstChild = node.next;
   else
      _root = nullptr;

   node.parent = node.previous = node.next = nullptr;
}

template class tTree<tDevice*>;
