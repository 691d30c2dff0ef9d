// How an event reaches its observers. The event is a memento; its observers are the members of a group, filed in a
// manager under the event's code; and the group's visitor knows how to tell one member.
//
// Nothing here takes a lock: that is up to the manager's owner.
#pragma once

#include <qvzor/core/tList.h>
#include <qvzor/new.h>
#include <qvzor/status.h>

namespace nQVZOR170::nObserverManager {

/// The data of one event.
class iMemento {
public:
   virtual ~iMemento();

   /// The form is a run of 32-bit words in the processor's byte order. A null buffer gives kStatusInvalidObject and
   /// one below `getSerializedSize` kStatusBadSize.
   virtual void serialize(u8* buffer, u32 size, i32* status) = 0;
   virtual void reconstruct(u8* buffer, u32 size, i32* status) = 0;
   virtual u32 getSerializedSize() = 0;

protected:
   /// The checks of `serialize` and `reconstruct`. False, with a negative status, when they must do nothing.
   bool _acceptsBuffer(u8 const* buffer, u32 size, tStatus& status);
};

template <typename T>
class iObjectVisitor {
public:
   virtual ~iObjectVisitor();

   /// Tells one member of the event in the memento.
   virtual void visit(T member, i32* status) = 0;
   virtual void complete(i32* status) = 0;
   virtual bool matches(T member) = 0;
   virtual iObjectVisitor* cloneVisitor(i32* status) const = 0;

   void setMemento(iMemento* memento) { _memento = memento; }

protected:
   iMemento* _memento = nullptr;
};

class iObjectGroup {
public:
   virtual ~iObjectGroup();

   /// Visits every member, also after one has failed; the status is the first failure.
   virtual void notify(iMemento* memento, i32* status) = 0;
   virtual void complete(iMemento* memento, i32* status) = 0;
};

/// Exists for `void*` and for the device tree's members.
template <typename T>
class tObjectGroup : public iObjectGroup {
public:
   /// Made by the caller, so that `insert` and `remove` can run where memory is out of reach.
   struct tObjectNode : tListLink {
      explicit tObjectNode(T member) : object{member} {}

      T object;
   };

   /// The group owns the visitor. With `cloneVisitor` each notification runs on a copy, so that several can overlap.
   tObjectGroup(iObjectVisitor<T>* visitor, i32* status, bool cloneVisitor);

   /// Deletes the visitor and the nodes that are left.
   ~tObjectGroup() override;

   void notify(iMemento* memento, i32* status) override;
   void complete(iMemento* memento, i32* status) override;

   /// Appends the node.
   virtual void insert(tObjectNode* node, i32* status);

   /// Hands the first node of `object` back to the caller; null and kStatusInvalidValue for a stranger.
   virtual tObjectNode* remove(T object, i32* status);

   virtual void visitEachMember(iObjectVisitor<T>* visitor, iMemento* memento, i32* status);

   /// Null for a stranger.
   virtual tObjectNode* _findObject(T object, i32* status);

protected:
   iObjectVisitor<T>* _visitor;
   tList<tObjectNode> _members;
   u32 _memberCount = 0;
   bool _cloneVisitor;

private:
   /// A walk of `visitEachMember` that is under way. A member that is told may withdraw any other, so `remove` moves
   /// every walk past the node that it takes out. Walks nest when a member raises the event again.
   struct tWalk {
      tObjectNode* next;
      tWalk* outer;
   };

   /// Null after the last member.
   tObjectNode* _after(tObjectNode& node);

   tWalk* _walks = nullptr;
};

extern template class iObjectVisitor<void*>;
extern template class tObjectGroup<void*>;

/// Groups by key. The owner takes its groups out and deletes them before the manager goes.
class tObserverManager {
public:
   explicit tObserverManager(tMemAllocationFlags flags) : _flags{flags} {}
   virtual ~tObserverManager();

   /// Nothing happens for a key without a group.
   virtual void notifyGroup(u32 key, iMemento* memento, i32* status);

   /// kStatusInvalidValue when the key is taken.
   virtual void insertGroup(u32 key, iObjectGroup* group, i32* status);

   /// Hands the group back to the caller; null and kStatusInvalidValue for a key without one.
   virtual iObjectGroup* removeGroup(u32 key, i32* status);

   virtual bool isValidGroupKey(u32 key, i32* status);

   /// Null, and no error, for a key without a group.
   virtual iObjectGroup* getGroup(u32 key, i32* status);

   tMemAllocationFlags getAllocationFlags() const { return _flags; }

private:
   struct tFiledGroup;

   tFiledGroup* _find(u32 key);

   tList<tFiledGroup> _groups;
   tMemAllocationFlags _flags;
};

} // namespace nQVZOR170::nObserverManager
