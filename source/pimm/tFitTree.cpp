#include "pimm/tFitTree.h"

namespace {

constexpr tFitNode::tSide kBefore = tFitNode::kBefore;
constexpr tFitNode::tSide kAfter = tFitNode::kAfter;

} // namespace

constinit tFitNode tFitTreeBase::sLeaf;

void tFitTreeBase::insert(tFitNode& node, tPlace const& place)
{
   node.child[kBefore] = node.child[kAfter] = &sLeaf;
   node.parent = place.parent;
   node.largest = node.size;
   node.height = 1;

   (place.parent ? place.parent->child[place.side] : _root) = &node;
   _rebalance(place.parent);
}

void tFitTreeBase::remove(tFitNode& node)
{
   // A node with two children hands its place to its successor, which has one at most.
   bool const isFork = node.child[kBefore] != &sLeaf && node.child[kAfter] != &sLeaf;
   tFitNode& leaving = isFork ? *_outermost(node.child[kAfter], kBefore) : node;

   _relink(leaving, leaving.child[leaving.child[kBefore] == &sLeaf]);
   _rebalance(leaving.parent);
   if (isFork) replace(node, leaving);
}

void tFitTreeBase::replace(tFitNode& old, tFitNode& node)
{
   _relink(old, &node);
   _adopt(node, kBefore, old.child[kBefore]);
   _adopt(node, kAfter, old.child[kAfter]);
   node.height = old.height;
   node.largest = old.largest;
   _refreshLargest(&node);
}

tFitNode* tFitTreeBase::_nextFit(tFitNode* node, u32 size)
{
   while (true) {
      if (tFitNode* found = _firstFit(node->child[kAfter], size)) return found;

      while (node->parent && node->parent->child[kAfter] == node) node = node->parent;
      node = node->parent;
      if (!node || node->size >= size) return node;
   }
}

tFitNode* tFitTreeBase::_outermost(tFitNode* subtree, tFitNode::tSide side)
{
   if (subtree == &sLeaf) return nullptr;

   while (subtree->child[side] != &sLeaf) subtree = subtree->child[side];
   return subtree;
}

tFitNode* tFitTreeBase::_next(tFitNode* node)
{
   if (tFitNode* below = _outermost(node->child[kAfter], kBefore)) return below;

   while (node->parent && node->parent->child[kAfter] == node) node = node->parent;
   return node->parent;
}

void tFitTreeBase::_refresh(tFitNode& node)
{
   node.height = u8(1 + std::max(node.child[kBefore]->height, node.child[kAfter]->height));
   node.largest = _largestOf(node);
}

// These two may write the parent of `sLeaf`, which nothing reads.
void tFitTreeBase::_adopt(tFitNode& parent, bool side, tFitNode* child)
{
   parent.child[side] = child;
   child->parent = &parent;
}

void tFitTreeBase::_relink(tFitNode& old, tFitNode* node)
{
   tFitNode* const parent = old.parent;
   (parent ? parent->child[parent->child[kAfter] == &old] : _root) = node;
   node->parent = parent;
}

tFitNode* tFitTreeBase::_rotate(tFitNode& node, bool risingSide)
{
   tFitNode& rising = *node.child[risingSide];
   _relink(node, &rising);
   _adopt(node, risingSide, rising.child[!risingSide]);
   _adopt(rising, !risingSide, &node);
   _refresh(node);
   _refresh(rising);
   return &rising;
}

void tFitTreeBase::_rebalance(tFitNode* node)
{
   for (; node; node = node->parent) {
      u8 const oldHeight = node->height;
      int const lean = node->child[kAfter]->height - node->child[kBefore]->height;

      if (lean < -1 || lean > 1) {
         bool const side = lean > 0;
         tFitNode& taller = *node->child[side];
         if (taller.child[!side]->height > taller.child[side]->height) _rotate(taller, !side);
         node = _rotate(*node, side);
      } else {
         _refresh(*node);
      }
      if (node->height == oldHeight) return _refreshLargest(node->parent);
   }
}
