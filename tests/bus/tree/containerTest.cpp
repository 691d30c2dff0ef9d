/*
 * Checks `tTree` on its own: how it links nodes that come without a parent, and how its operations
 * answer to a node whose `check` was overwritten. The tests read the links and statuses directly,
 * and go on using the container after each refusal, which must leave it intact.
 */
#include "bus/tree/tTree.h"
#include "support/tModuleTest.h"

namespace {

/// What the device tree never asks of its container. The nodes hold no devices.
class Container : public tModuleTest {
protected:
   using tContainer = tTree<tDevice*>;
   using tNode = tContainer::tNode;

   static tNode* add(tContainer& container, tNode* parent)
   {
      tNode* node = nullptr;
      EXPECT_EQ(container.insert(nullptr, parent, &node), kStatusSuccess);
      return node;
   }
};

TEST_F(Container, PutsANodeWithoutAParentAboveTheRootUntilItIsTakenAway)
{
   tContainer container{tTreeAllocation::kModuleHeap};
   tNode* first = add(container, nullptr);
   tNode* second = add(container, nullptr);
   EXPECT_EQ(first->parent, second);
   EXPECT_EQ(second->parent, nullptr);

   // `second` has `first` below it, so it can go only after `first`. The last `add` then starts
   // from an empty container and finds no child.
   EXPECT_EQ(container.remove(second), kStatusInUse);
   EXPECT_EQ(container.remove(first), kStatusSuccess);
   EXPECT_EQ(container.remove(second), kStatusSuccess);
   EXPECT_EQ(add(container, nullptr)->firstChild, nullptr);
}

TEST_F(Container, RefusesADamagedNode)
{
   tContainer container{tTreeAllocation::kBusManagerHeap};
   tNode* const root = add(container, nullptr);
   tContainer* subtree = nullptr;
   ASSERT_EQ(container.detach(add(container, root), subtree), kStatusSuccess);

   tNode* damaged = add(container, root);
   damaged->check = root;
   tContainer* other = nullptr;
   EXPECT_EQ(container.insert(nullptr, damaged, nullptr), kStatusInvalidObject);
   EXPECT_EQ(container.remove(damaged), kStatusInvalidObject);
   EXPECT_EQ(container.detach(damaged, other), kStatusInvalidObject);
   EXPECT_EQ(container.attach(subtree, damaged), kStatusInvalidObject);

   // A refused `attach` leaves `subtree` with the caller, who can attach it again. Without a
   // parent it becomes the root's first child, ahead of `damaged`, and does not go above the root
   // as with `insert`.
   EXPECT_EQ(container.attach(subtree, nullptr), kStatusSuccess);
   EXPECT_EQ(root->firstChild->next, damaged);
}

} // namespace
