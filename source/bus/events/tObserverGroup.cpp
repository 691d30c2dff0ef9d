#include "bus/events/tObserverGroup.h"

#include "bus/tree/tHold.h"
#include "sync/tScopedUnlock.h"

namespace nQVZOR170::nDeviceEvents {
namespace {

/// The attribute words count only for the attribute events; a caller may have left them out or unset.
tDevObserverSpecification significantPartOf(tDevObserverSpecification const& source)
{
   if (isAttributeEvent(source.type)) return source;
   return {source.type, source.fromKernel, source.process, source.pattern, source.observer};
}

bool isFromUser(tDevObserverSpecification const& specification)
{
   return specification.fromKernel == tDevObserverSpecification::kUser;
}

} // namespace

bool concernsEveryDevice(tDevObserverSpecification const& specification)
{
   return specification.pattern == tDevObserverSpecification::kEveryDevice || specification.pattern == kNoDeviceHandle;
}

tDevObserverSpecificationRefCountWrapper::tDevObserverSpecificationRefCountWrapper(
   tDevObserverSpecification const& source)
   : specification{significantPartOf(source)}
{}

tObserverGroup::tObserverGroup(iFiledObserverVisitor* visitor, tDeviceTree& tree, i32* status)
   : tObjectGroup{visitor, status, /*cloneVisitor=*/true}, _tree{tree}
{}

tObserverGroup::~tObserverGroup()
{
   for (tObjectNode& node : _members) delete node.object;
}

tFiledObserver* tObserverGroup::insertSpecification(tDevObserverSpecification const& specification, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return nullptr;

   tOwned<tFiledObserver> observer{new (kMemDefault, status) tFiledObserver{specification}};
   if (!observer) return nullptr;
   auto* const node = new (kMemDefault, status) tObjectNode{observer.get()};
   if (!node) return nullptr;

   tObjectNode* const firstUser =
      _members.find([](tObjectNode const& member) { return isFromUser(member.object->specification); });
   if (firstUser && !isFromUser(specification))
      node->linkBefore(*firstUser);
   else
      _members.append(*node);
   ++_memberCount;
   observer->filing = _tree._numberFiling();
   return observer.release();
}

tFiledObserver* tObserverGroup::removeSpecification(tDevObserverSpecification const& specification, i32* status)
{
   tFiledObserver wanted{specification};
   tOwned<tObjectNode> const node{remove(&wanted, status)};
   return node ? node->object : nullptr;
}

void tObserverGroup::visitEachMember(iFiledObserverVisitor* visitor, nObserverManager::iMemento* memento,
                                     i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed() || _members.empty()) return;

   // The list may change as soon as the lock is let go, so the audience is settled first.
   visitor->setMemento(memento);
   tSSVector<tFiledObserver*> audience(_memberCount);
   for (tObjectNode& node : _members)
      if (_tree._wasFiledBeforeTheEvent(*node.object) && visitor->matches(node.object) &&
          !audience.push_back(node.object))
         return status.set(kStatusMemoryFull);

   // A member that is withdrawn meanwhile is skipped, unless its withdrawal waits for this task to call it.
   tDeviceTree::tHold held{_tree, {}, audience};
   for (tFiledObserver* observer : audience) {
      if (!observer->withdrawn) {
         tStatus outcome;
         {
            tScopedUnlock unlocked{_tree._getTreeLock()};
            visitor->visit(observer, outcome);
         }
         status.set(outcome.code());
      }
      held.dropObserver();
   }
}

tObserverGroup::tObjectNode* tObserverGroup::_findObject(tFiledObserver* observer, i32* callerStatus)
{
   if (tStatus{callerStatus}.failed()) return nullptr;
   return _members.find([&](tObjectNode const& node) { return node.object->specification == observer->specification; });
}

} // namespace nQVZOR170::nDeviceEvents
