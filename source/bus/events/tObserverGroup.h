// The observers of one device event. Everything here runs under the tree lock.
#pragma once

#include <qvzor/core/tObserverManager.h>
#include <qvzor/deviceAttributes.h>
#include <qvzor/deviceEvents.h>

class tDeviceTree;

namespace nQVZOR170::nDeviceEvents {

constexpr bool isAttributeEvent(u32 type) { return type >= kEvent32BitChanged && type <= kEventAddressChanged; }

/// The 32-bit attributes whose changes can be observed.
constexpr bool isWatchedAttribute(u32 index) { return index == kDevChassisNumber || index == kDevSlotNumber; }

/// True when the specification has no pattern.
bool concernsEveryDevice(tDevObserverSpecification const& specification);

/// A filed specification. Observers run without the tree lock, so it counts the calls that it is still owed.
class tDevObserverSpecificationRefCountWrapper : public tListLink {
public:
   explicit tDevObserverSpecificationRefCountWrapper(tDevObserverSpecification const& source);

   tDevObserverSpecification const specification;
   u32 referenceCount = 0;

   /// The tree's number of the filing.
   u32 filing = 0;

   /// Out of its group, and called no more. Whoever brings the count to 0 deletes it.
   bool withdrawn = false;

   /// An observer of kEventInserted is filed in two groups. Once taken out, one filing owns the other.
   tOwned<tDevObserverSpecificationRefCountWrapper> chained;
};

using tFiledObserver = tDevObserverSpecificationRefCountWrapper;
using iFiledObserverVisitor = nObserverManager::iObjectVisitor<tFiledObserver*>;

} // namespace nQVZOR170::nDeviceEvents

namespace nQVZOR170::nObserverManager {
extern template class iObjectVisitor<nDeviceEvents::tFiledObserver*>;
extern template class tObjectGroup<nDeviceEvents::tFiledObserver*>;
} // namespace nQVZOR170::nObserverManager

namespace nQVZOR170::nDeviceEvents {

class tObserverGroup final : public nObserverManager::tObjectGroup<tFiledObserver*> {
public:
   tObserverGroup(iFiledObserverVisitor* visitor, tDeviceTree& tree, i32* status);
   ~tObserverGroup() override;

   /// Files a copy: behind the other kernel observers, or last for a user process.
   tFiledObserver* insertSpecification(tDevObserverSpecification const& specification, i32* status);

   /// Takes out the first equal specification, which the caller deletes. kStatusInvalidValue when there is none.
   tFiledObserver* removeSpecification(tDevObserverSpecification const& specification, i32* status);

   /// Lets go of the tree lock while it visits the members that match and were filed before the event was raised.
   void visitEachMember(iFiledObserverVisitor* visitor, nObserverManager::iMemento* memento, i32* status) override;

   tObjectNode* _findObject(tFiledObserver* observer, i32* status) override;

private:
   tDeviceTree& _tree;
};

} // namespace nQVZOR170::nDeviceEvents
