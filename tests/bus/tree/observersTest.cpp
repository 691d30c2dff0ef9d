/*
 * Checks whom the tree tells of its events: which filings are accepted, which devices they match,
 * in what order observers are called and what withdraws them. A specification names an event, an
 * observer and perhaps a pattern, and it can be filed singly or in a list. Filing a list also
 * reports matching devices already present. Several tests therefore read `heard`, which empties
 * the record, before causing the events they are about.
 */
#include <qvzor/thread.h>

#include "bus/tree/tTreeTest.h"

namespace {

using Observers = tTreeTest;

tDevObserverSpecification watching(tListener& listener, u32 kind, u32 index, uptr context = 0)
{
   tDevObserverSpecification specification = listener.on(kind);
   specification.attributeKind = kind;
   specification.attributeIndex = index;
   specification.context = context;
   return specification;
}

TEST_F(Observers, HearOfPresentDevicesOnlyWhenFiledAsAList)
{
   iDevice* const pattern = patternWith(kBusTypeSimulated);
   tListener single, listed;
   tree().addObserver(single.on(kEventInserted, pattern), nullptr);
   // An error set while present devices are reported doesn't make the filing fail.
   listed.reaction = [](iDevice*, i32* status) { return tStatus{status}.set(kStatusHardwareFault, false); };

   EXPECT_EQ(addObservers({listed.on(kEventRemoved), listed.on(kEventInserted, pattern), listed.on(kEventStarted, q)}),
             kStatusSuccess);
   EXPECT_EQ(single.heard(), "");
   // The list is worked through in order: the removal has nothing to report, the pattern matches
   // P, R and Q, and the last entry adds only the start of Q.
   EXPECT_EQ(listed.heard(), "2:P 2:R 2:Q 32:Q");

   inserted(newDevice("S"));
   inserted(newDevice("T", 0, kBusType802));
   EXPECT_EQ(single.heard(), "2:S");
   EXPECT_EQ(listed.heard(), "2:S");
}

TEST_F(Observers, HearNothingOnceTheirPatternIsGone)
{
   iDevice* pattern = tree().newDeviceObject();
   tListener orphan, universal;
   tDevObserverSpecification const lost = orphan.on(kEventInserted, pattern);
   tDevObserverSpecification all = universal.on(kEventInserted);
   // No pattern at all matches every device. The handle of a pattern that is gone, as in `lost`,
   // matches none, though it is accepted for filing.
   all.pattern = kNoDeviceHandle;
   tree().deleteDeviceObject(pattern);

   EXPECT_EQ(addObservers({lost, all}), kStatusSuccess);
   inserted(newDevice("S"));

   EXPECT_EQ(orphan.heard(), "");
   EXPECT_EQ(universal.heard(), "2:root 2:802 2:sim 2:pci 2:P 2:R 2:Q 2:S");
   EXPECT_EQ(occurrences(nSim::takeConsole(), "with {type=2, fromKernel=1, process="), 2u);
}

TEST_F(Observers, AreFiledAllOrNone)
{
   tListener listener;
   // The bad entry comes last, after two good ones, so a tree that filed entry by entry would
   // leave those two behind. An event of type 3 can't be observed, and an attribute must suit the
   // kind of change that is watched.
   for (auto const& unobservable : {listener.on(3), watching(listener, kEventEnumeratedChanged, kDevSlotNumber),
                                    watching(listener, kEvent32BitChanged, kDevSerialNumber)})
      EXPECT_EQ(addObservers({listener.on(kEventInserted), listener.on(kEventRemoved), unobservable}),
                kStatusInvalidValue);

   takeOut(inserted(newDevice("S")));
   EXPECT_EQ(listener.heard(), "");
}

TEST_F(Observers, AreRefusedWhenNull)
{
   // Events reach observers of user processes, too, through the pointer.
   tListener listener;
   tDevObserverSpecification ofAProcess = listener.on(kEventStarted);
   ofAProcess.fromKernel = tDevObserverSpecification::kUser;
   ofAProcess.process = processGetID();
   for (tDevObserverSpecification nobody : {listener.on(kEventInserted), listener.on(kEventRemoved), ofAProcess,
                                            watching(listener, kEvent32BitChanged, kDevSlotNumber)}) {
      nobody.observer = nullptr;
      EXPECT_EQ(STATUS_OF(tree().addObserver(nobody, status)), kStatusInvalidObject) << nobody.type;
      EXPECT_EQ(addObservers({listener.on(kEventStopped), nobody}), kStatusInvalidObject) << nobody.type;
   }

   // One event for every kind that was tried, including the stop that shared a list with the null
   // observer.
   takeOut(inserted(newDevice("S")));
   q->set(kDevSlotNumber, 5, nullptr);
   EXPECT_EQ(listener.heard(), "");
}

TEST_F(Observers, AreWithdrawnByAnEqualSpecification)
{
   tListener listener{kEventInserted, kEventInserted, kEventRemoved, kEventStopped};

   tDevObserverSpecification equal = listener.on(kEventInserted);
   // The context plays no part in comparing these specifications, but the pattern does, as the
   // next line shows.
   equal.context = 99;
   EXPECT_EQ(removeObserver(equal), kStatusSuccess);
   EXPECT_EQ(removeObserver(listener.on(kEventRemoved, p)), kStatusInvalidValue);
   EXPECT_EQ(removeObserver(listener.on(3)), kStatusInvalidValue);
   takeOut(inserted(newDevice("S")));
   // The insertion was filed twice and withdrawn once, so it is still heard once.
   EXPECT_EQ(listener.heard(), "2:S 1:S 34:S");

   // The start was never filed. In a list this is passed over, and the other two are withdrawn.
   std::vector const some{listener.on(kEventRemoved), listener.on(kEventStarted), listener.on(kEventInserted)};
   EXPECT_EQ(STATUS_OF(tree().removeObservers(pointersTo(some), status)), kStatusSuccess);
   takeOut(inserted(newDevice("S")));
   EXPECT_EQ(listener.heard(), "34:S");
}

TEST_F(Observers, AreAllCalledKernelOnesFirstAndTheFirstErrorCounts)
{
   std::string order;
   tListener listeners[4];
   for (int i = 0; i < 4; ++i) {
      listeners[i].reaction = [&order, i](iDevice*, i32* status) {
         order += char('0' + i);
         return tStatus{status}.set(kStatusInvalidParameter - i, true);
      };
      tDevObserverSpecification specification = listeners[i].on(kEventStopped);
      // Listeners 1 and 3 become kernel observers, 0 and 2 those of user processes. Within each
      // group the order of filing holds, which gives 1302, and the error kept is that of listener
      // 1, the first to be called.
      specification.fromKernel = i % 2;
      tree().addObserver(specification, nullptr);
   }

   EXPECT_EQ(takeOut(q), kStatusInvalidParameter - 1);
   EXPECT_EQ(order, "1302");
}

TEST_F(Observers, HearWritesOfTheWatchedAttributeOnDevicesInTheTree)
{
   tListener listener;
   ASSERT_EQ(addObservers({watching(listener, kEvent32BitChanged, kDevChassisNumber, 111),
                           watching(listener, kEvent32BitChanged, kDevSlotNumber, 222)}),
             kStatusSuccess);
   r->set(kDevBridgeType, kBusTypeChassisModule, nullptr);

   for (iDevice* device : {q, r, newDevice("outside")})
      for (tDevAttribute32Bit index : {kDevSlotNumber, kDevSerialNumber, kDevChassisNumber})
         device->set(index, 5, nullptr);
   // Of nine writes two are heard, each with its own context. The serial number isn't watched,
   // `outside` isn't in the tree, and R is silent with its bridge type set to a chassis module.
   EXPECT_EQ(listener.heard(), "40:Q/222 40:Q/111");

   // For attribute changes the context does count: 222 is filed for the slot number, 111 only for
   // the chassis number.
   EXPECT_EQ(removeObserver(watching(listener, kEvent32BitChanged, kDevSlotNumber, 111)), kStatusInvalidValue);
   EXPECT_EQ(removeObserver(watching(listener, kEvent32BitChanged, kDevSlotNumber, 222)), kStatusSuccess);
}

} // namespace
