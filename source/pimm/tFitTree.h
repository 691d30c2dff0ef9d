// An ordered sequence of sizes that finds the first one to reach a given size in logarithmic time: an AVL tree whose
// nodes also know the largest size below them. It gives a first-fit search the result of walking a list.
#pragma once

#include <qvzor/types.h>

#include <algorithm>

/// The base of an element. While it is in a tree, only the tree changes it.
struct tFitNode {
   enum tSide : u8 { kBefore, kAfter };

   constexpr tFitNode() {}

   tFitNode* child[2]{};
   tFitNode* parent = nullptr;
   u32 size = 0;
   u32 largest = 0; ///< Of this node and all below it.
   u8 height = 0;
};

class tFitTreeBase {
public:
   /// A gap in the order, valid until the tree changes.
   struct tPlace {
      tFitNode* neighbour[2]{};
      tFitNode* parent = nullptr;
      bool side = tFitNode::kBefore;
   };

   bool empty() const { return _root == &sLeaf; }
   u32 largest() const { return _root->largest; }

   void insert(tFitNode& node, tPlace const& place);
   void remove(tFitNode& node);

   /// Gives `node` the place of `old` in the order.
   void replace(tFitNode& old, tFitNode& node);

   static void resize(tFitNode& node, u32 size)
   {
      node.size = size;
      _refreshLargest(&node);
   }

protected:
   static tFitNode* _firstFit(tFitNode* subtree, u32 size)
   {
      if (subtree == &sLeaf || subtree->largest < size) return nullptr;

      for (tFitNode* node = subtree;;) {
         bool const isEarlier = node->child[tFitNode::kBefore]->largest >= size;
         if (!isEarlier && node->size >= size) return node;
         node = node->child[!isEarlier];
      }
   }

   static tFitNode* _nextFit(tFitNode* node, u32 size);
   static tFitNode* _outermost(tFitNode* subtree, tFitNode::tSide side);
   static tFitNode* _next(tFitNode* node);

   /// Stands for every missing child, which spares the searches a test. Its size and height are 0.
   static tFitNode sLeaf;

   tFitNode* _root = &sLeaf;

private:
   static u32 _largestOf(tFitNode const& node)
   {
      return std::max({node.size, node.child[tFitNode::kBefore]->largest, node.child[tFitNode::kAfter]->largest});
   }

   static void _refreshLargest(tFitNode* node)
   {
      for (; node; node = node->parent) {
         u32 const largest = _largestOf(*node);
         if (largest == node->largest) return;
         node->largest = largest;
      }
   }

   static void _refresh(tFitNode& node);
   static void _adopt(tFitNode& parent, bool side, tFitNode* child);
   void _relink(tFitNode& old, tFitNode* node);
   tFitNode* _rotate(tFitNode& node, bool risingSide);
   void _rebalance(tFitNode* node);
};

/// Owns no element and takes no lock. Queries answer null when there is no such element.
template <typename T>
class tFitTree : public tFitTreeBase {
public:
   T* first() const { return _cast(_outermost(_root, tFitNode::kBefore)); }
   T* last() const { return _cast(_outermost(_root, tFitNode::kAfter)); }
   static T* next(T& element) { return _cast(_next(&element)); }

   /// The first element of all, or the first after `element`, that reaches `size`, which must not be 0.
   T* firstFit(u32 size) const { return _cast(_firstFit(_root, size)); }
   static T* nextFit(T& element, u32 size) { return _cast(_nextFit(&element, size)); }

   /// The gap behind the elements that `precedes` accepts, and before the others.
   template <typename tPredicate>
   tPlace locate(tPredicate precedes) const
   {
      tPlace place;
      for (tFitNode* node = _root; node != &sLeaf; node = node->child[place.side]) {
         place.parent = node;
         place.side = precedes(*_cast(node));
         place.neighbour[!place.side] = node;
      }
      return place;
   }

   static T* before(tPlace const& place) { return _cast(place.neighbour[tFitNode::kBefore]); }
   static T* after(tPlace const& place) { return _cast(place.neighbour[tFitNode::kAfter]); }

   void prepend(T& element)
   {
      insert(element, locate([](T const&) { return false; }));
   }

private:
   static T* _cast(tFitNode* node) { return static_cast<T*>(node); }
};
