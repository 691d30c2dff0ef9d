#include <qvzor/core/tObserverManager.h>

#include "bus/events/tObserverGroup.h"

namespace nQVZOR170::nObserverManager {

iMemento::~iMemento() = default;

bool iMemento::_acceptsBuffer(u8 const* buffer, u32 size, tStatus& status)
{
   if (!buffer) status.set(kStatusInvalidObject);
   if (size < getSerializedSize()) status.set(kStatusBadSize);
   return status.succeeded();
}

template <typename T>
iObjectVisitor<T>::~iObjectVisitor() = default;

iObjectGroup::~iObjectGroup() = default;

template <typename T>
tObjectGroup<T>::tObjectGroup(iObjectVisitor<T>* visitor, i32*, bool cloneVisitor)
   : _visitor{visitor}, _cloneVisitor{cloneVisitor}
{}

template <typename T>
tObjectGroup<T>::~tObjectGroup()
{
   for (tObjectNode& node : _members) delete &node;
   delete _visitor;
}

template <typename T>
void tObjectGroup<T>::notify(iMemento* memento, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;
   if (!_cloneVisitor) return visitEachMember(_visitor, memento, status);

   tOwned<iObjectVisitor<T>> const clone{_visitor->cloneVisitor(status)};
   if (clone) visitEachMember(clone.get(), memento, status);
}

template <typename T>
void tObjectGroup<T>::complete(iMemento* memento, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;

   _visitor->setMemento(memento);
   _visitor->complete(status);
   if (status.succeeded()) _visitor->setMemento(nullptr);
}

template <typename T>
void tObjectGroup<T>::insert(tObjectNode* node, i32* callerStatus)
{
   if (tStatus{callerStatus}.failed()) return;

   _members.append(*node);
   ++_memberCount;
}

template <typename T>
auto tObjectGroup<T>::remove(T object, i32* callerStatus) -> tObjectNode*
{
   tStatus status{callerStatus};
   tObjectNode* const node = _findObject(object, status);
   if (!node) return status.set(kStatusInvalidValue, nullptr);

   for (tWalk* walk = _walks; walk; walk = walk->outer)
      if (walk->next == node) walk->next = _after(*node);
   node->unlink();
   --_memberCount;
   return node;
}

template <typename T>
void tObjectGroup<T>::visitEachMember(iObjectVisitor<T>* visitor, iMemento* memento, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;

   visitor->setMemento(memento);
   tWalk walk{_members.first(), _walks};
   _walks = &walk;
   while (tObjectNode* const node = walk.next) {
      walk.next = _after(*node);
      tStatus outcome;
      visitor->visit(node->object, outcome);
      status.set(outcome.code());
   }
   _walks = walk.outer;
}

template <typename T>
auto tObjectGroup<T>::_after(tObjectNode& node) -> tObjectNode*
{
   auto following = typename tList<tObjectNode>::tIterator{&node};
   ++following;
   return following == _members.end() ? nullptr : &*following;
}

template <typename T>
auto tObjectGroup<T>::_findObject(T object, i32* callerStatus) -> tObjectNode*
{
   if (tStatus{callerStatus}.failed()) return nullptr;
   return _members.find([&](tObjectNode const& node) { return node.object == object; });
}

template class iObjectVisitor<void*>;
template class tObjectGroup<void*>;
template class iObjectVisitor<nDeviceEvents::tDevObserverSpecificationRefCountWrapper*>;
template class tObjectGroup<nDeviceEvents::tDevObserverSpecificationRefCountWrapper*>;

struct tObserverManager::tFiledGroup : tListLink {
   tFiledGroup(u32 groupKey, iObjectGroup* filed) : key{groupKey}, group{filed} {}

   u32 key;
   iObjectGroup* group;
};

tObserverManager::~tObserverManager() = default;

void tObserverManager::notifyGroup(u32 key, iMemento* memento, i32* status)
{
   if (iObjectGroup* const group = getGroup(key, status)) group->notify(memento, status);
}

void tObserverManager::insertGroup(u32 key, iObjectGroup* group, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;
   if (_find(key)) return status.set(kStatusInvalidValue);

   if (auto* const filed = new (_flags, status) tFiledGroup{key, group}) _groups.append(*filed);
}

iObjectGroup* tObserverManager::removeGroup(u32 key, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return nullptr;

   tOwned<tFiledGroup> const filed{_find(key)};
   if (!filed) return status.set(kStatusInvalidValue, nullptr);

   filed->unlink();
   return filed->group;
}

bool tObserverManager::isValidGroupKey(u32 key, i32* status) { return getGroup(key, status) != nullptr; }

iObjectGroup* tObserverManager::getGroup(u32 key, i32* callerStatus)
{
   if (tStatus{callerStatus}.failed()) return nullptr;

   tFiledGroup const* const filed = _find(key);
   return filed ? filed->group : nullptr;
}

tObserverManager::tFiledGroup* tObserverManager::_find(u32 key)
{
   return _groups.find([key](tFiledGroup const& filed) { return filed.key == key; });
}

} // namespace nQVZOR170::nObserverManager
