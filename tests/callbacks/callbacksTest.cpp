// Driver code that the module calls, calling the module back: from every kind of callback, each call that its header
// allows, on the callback's own device and on another. Each row must end, with the callback's call returned, and
// leave nothing on the machine.
#include "bus/interrupt/tResolver.h"
#include "bus/tree/tTreeTest.h"
#include "support/dmaBoards.h"
#include "support/statusOf.h"
#include "support/tBuffer.h"
#include "support/tModuleTest.h"

#include <qvzor/busManager.h>
#include <qvzor/core/tDeviceTree.h>
#include <qvzor/dma.h>
#include <qvzor/lib.h>
#include <qvzor/socket.h>
#include <qvzor/timedNotifier.h>

#include <gtest/gtest.h>

namespace {

constexpr nSim::tPciAddress kOwnAddress{0, 3, 0}, kOtherAddress{0, 4, 0};
constexpr u32 kBufferBytes = 256, kBytesPerSample = 4;
constexpr auto kPatience = std::chrono::hours{1};

// A call joins a kind of callback in allRows when their levels are equal, so a task-level callback
// is not tried with the interrupt-level calls, nor the reverse.
enum class tLevel { kTask, kInterrupt };

/// What a row needs of the machine: the two boards' devices and the bus objects that the test holds on them.
struct tWorld {
   iDevice* own = nullptr;
   iDevice* other = nullptr;
   u32 ownHandle = kNoDeviceHandle;
   u32 otherHandle = kNoDeviceHandle;
   iBus* ownBus = nullptr;
   iBus* otherBus = nullptr;
   void* ownSpace = nullptr;
   void* otherSpace = nullptr;
   iDMAChannel* channel = nullptr; ///< On the own board, while a DMA observer is under test.

   // Returns a reference to the world's own field, so that busDeleteBusObject works on that field
   // and later null checks see what it left there. Once RemoveAndDelete has nulled `own`, a null
   // device would match it, so TearDown tests the device first.
   iBus*& busOf(iDevice* device) { return device == own ? ownBus : otherBus; }
   void* spaceOf(iDevice* device) { return device == own ? ownSpace : otherSpace; }

   /// Runs `use` on a reference of the device's bus object of its own, which it then gives back.
   template <typename tUse>
   void withNewBusObject(iDevice* device, tUse use)
   {
      // Takes the handle rather than the device, which may already be out of the tree when a
      // callback runs. If no object comes back the call just ends, and callBack still counts it as
      // returned.
      iBus* bus = busNewBusObject(device == own ? ownHandle : otherHandle, nullptr);
      if (!bus) return;
      use(bus);
      busDeleteBusObject(bus);
   }
};

/// A call that driver code makes on a device, and the level it needs.
struct tCall {
   char const* name;
   tLevel level;
   void (*run)(tWorld& world, iDevice* target);
   // Marks a call that uses world.channel. allRows pairs it with kinds that reserve one, and with
   // the own device alone, since the channel is on that board.
   bool needsChannel = false;
};

/// An observer of the second driver, filed for every event of every device, that one of the calls withdraws.
struct tBystander final : iObserverDeviceInserted,
                          iObserverDeviceRemoved,
                          iObserverConfirmDeviceStop,
                          iObserverCancelDeviceStop,
                          iObserverPowerSuspend,
                          iObserverPowerRestore,
                          iObserverDeviceAttributeChanged {
   void observeDeviceRemoved(iDevice*) override {}
   void observeDeviceInserted(iDevice*) override {}
   bool confirmDeviceStop(iDevice*, i32*) override { return true; }
   void observeCancelDeviceStop(iDevice*, i32*) override {}
   void observePowerSuspend(iDevice*, u32, i32*) override {}
   void observePowerRestore(iDevice*, i32*) override {}
   void observeAttributeChanged(iDevice*, uptr, i32*) override {}

   std::vector<tDevObserverSpecification> specifications()
   {
      // `observer` travels as void*, which drops the type. With several bases each interface sits
      // at its own address inside the object, so each entry below casts to the interface its event
      // needs; a bare `this` would hand over the wrong address for some of them.
      auto const of = [](u32 type, void* observer) {
         return tDevObserverSpecification{.type = type, .observer = observer};
      };
      return {of(kEventRemoved, static_cast<iObserverDeviceRemoved*>(this)),
              of(kEventInserted, static_cast<iObserverDeviceInserted*>(this)),
              of(kEventConfirmStop, static_cast<iObserverConfirmDeviceStop*>(this)),
              of(kEventCancelStop, static_cast<iObserverCancelDeviceStop*>(this)),
              of(kEventSuspended, static_cast<iObserverPowerSuspend*>(this)),
              of(kEventRestored, static_cast<iObserverPowerRestore*>(this)),
              {.type = kEvent32BitChanged,
               .observer = static_cast<iObserverDeviceAttributeChanged*>(this),
               .attributeIndex = kDevChassisNumber,
               .attributeKind = kEvent32BitChanged}};
   }

   // The result points into `all`, so that vector must outlive the use of the list and must not
   // grow meanwhile. SetUp and TearDown pass the `bystanders` member; the call in kCalls passes a
   // named local.
   static tSSVector<tDevObserverSpecification const*> pointersTo(std::vector<tDevObserverSpecification> const& all)
   {
      tSSVector<tDevObserverSpecification const*> list;
      for (auto const& specification : all) list.push_back(&specification);
      return list;
   }
};

tBystander gBystander;

/// A resolver that never claims, for the interrupts that a call reserves.
tResolver gIdle{[] { return 0u; }};

// Where a call takes a status it is given null, so a refusal by the module does not fail the row.
// What counts is that `run` comes back, which callBack records.
constexpr tCall kCalls[] = {
   // Calls for tasks.
   {"Search", tLevel::kTask,
    [](tWorld&, iDevice* target) {
       tree().findDeviceObjects(iDeviceTree::kFindDescendants, nullptr, target, nullptr);
    }},
   {"LookUp", tLevel::kTask,
    [](tWorld& world, iDevice* target) {
       tree().retrieveDeviceObject(target == world.own ? world.ownHandle : world.otherHandle, nullptr);
    }},
   {"SetAttribute", tLevel::kTask,
    [](tWorld&, iDevice* target) {
       // Under AttributeChanged on the own device this writes the attribute being observed. The 5
       // differs from the 7 that observe writes, so it is a real change, and if the observer hears
       // it `called` stops a second round.
       target->set(kDevChassisNumber, 5, nullptr);
       target->get(kDevChassisNumber, nullptr);
    }},
   {"FileAndWithdrawObserver", tLevel::kTask,
    [](tWorld&, iDevice* target) {
       tDevObserverSpecification const specification{.type = kEventStopped,
                                                     .pattern = target->getMasterObject(),
                                                     .observer = static_cast<iObserverDeviceRemoved*>(&gBystander)};
       tree().addObserver(specification, nullptr);
       tree().removeObserver(specification, nullptr);
    }},
   {"WithdrawAnotherDriversObservers", tLevel::kTask,
    [](tWorld&, iDevice*) {
       auto const specifications = gBystander.specifications();
       tree().removeObservers(tBystander::pointersTo(specifications), nullptr);
    }},
   {"OpenAndCloseBusObject", tLevel::kTask,
    [](tWorld& world, iDevice* target) { world.withNewBusObject(target, [](iBus*) {}); }},
   {"ReleaseHeldBusObject", tLevel::kTask,
    [](tWorld& world, iDevice* target) {
       // For the own device this drops the bus object under a live callback, the one its interrupt
       // or channel was reserved on. resolve, transfer and TearDown therefore look at the world's
       // pointers again before they clean up.
       busDeleteBusObject(world.busOf(target));
       // The channel goes with the last reference to its bus object.
       if (target == world.own) world.channel = nullptr;
    }},
   {"ReserveAndRelinquishInterrupt", tLevel::kTask,
    [](tWorld& world, iDevice* target) {
       world.withNewBusObject(target, [](iBus* bus) {
          // Under SecondResolver on the own device, resolve already holds a reservation with the
          // same 0 and 1, so this asks for a second one through another bus object while the first
          // is being served.
          void* interrupt = bus->reserveInterruptResources(0, 1, gIdle, gIdle, nullptr);
          bus->relinquishInterruptResources(interrupt, nullptr);
       });
    }},
   {"ReserveAndRelinquishDMAChannel", tLevel::kTask,
    [](tWorld& world, iDevice* target) {
       world.withNewBusObject(target, [](iBus* bus) {
          iDMAChannel* channel = bus->reserveDMAResources(nullptr);
          bus->relinquishDMAResources(channel, nullptr);
       });
    }},
   {"ReserveAndRelinquishWindow", tLevel::kTask,
    [](tWorld& world, iDevice* target) {
       world.withNewBusObject(target, [](iBus* bus) {
          u64* window = bus->reserveWindowResources(kBusWindowMemory, 0, {}, {}, nullptr);
          bus->relinquishWindowResources(window, nullptr);
       });
    }},
   {"QueryAndCancelStop", tLevel::kTask,
    [](tWorld&, iDevice* target) {
       tree().queryDeviceObjectForStop(target, nullptr);
       tree().cancelDeviceStop(target, nullptr);
    }},
   {"SuspendAndRestore", tLevel::kTask,
    [](tWorld&, iDevice* target) {
       tree().queryDeviceObjectForSuspend(target, 3, nullptr);
       tree().suspendDeviceObject(target, 3, nullptr);
       tree().restoreDeviceObject(target, nullptr);
    }},
   {"RemoveAndInsert", tLevel::kTask,
    [](tWorld&, iDevice* target) {
       tree().removeDeviceObject(target, nullptr);
       tree().insertDeviceObject(target, nullptr, nullptr);
    }},
   {"RemoveAndDelete", tLevel::kTask,
    [](tWorld& world, iDevice* target) {
       tree().removeDeviceObject(target, nullptr);
       // deleteDeviceObject gets a copy to clear. If it does, the world's pointer is cleared as
       // well and TearDown skips the device; if the copy is still set, the device stays in the
       // world and TearDown releases its space and bus object.
       iDevice* device = target;
       tree().deleteDeviceObject(device);
       if (!device) (target == world.own ? world.own : world.other) = nullptr;
    }},

   // Calls that a DMA observer makes on its channel.
   {"StopAndStartChannel", tLevel::kTask,
    [](tWorld& world, iDevice*) {
       world.channel->control(kDMAStop, nullptr);
       world.channel->control(kDMAStart, nullptr);
       world.channel->get(kDMAAttrTotalSamples, nullptr);
    },
    true},
   {"RelinquishChannel", tLevel::kTask,
    [](tWorld& world, iDevice*) { world.ownBus->relinquishDMAResources(world.channel, nullptr); }, true},

   // Calls for interrupt level, on the bus objects that the test holds.
   {"ReadRegister", tLevel::kInterrupt,
    [](tWorld& world, iDevice* target) { world.busOf(target)->read32(world.spaceOf(target), 0u, kBusTransferPlain); }},
   {"WriteRegister", tLevel::kInterrupt,
    [](tWorld& world, iDevice* target) {
       world.busOf(target)->write32(world.spaceOf(target), 0x7Cu, 0x1234, kBusTransferPlain);
    }},
   {"RunSequence", tLevel::kInterrupt,
    [](tWorld& world, iDevice* target) {
       tBusSequenceRecord record{.operation = nBusOperation::kWidth32 | nBusOperation::kRead,
                                 .space = world.spaceOf(target)};
       tBusSequence sequence{.recordCount = 1, .records = &record};
       world.busOf(target)->readAndWrite(&sequence, nullptr);
    }},
   {"RunAtomicOperation", tLevel::kInterrupt,
    [](tWorld& world, iDevice* target) {
       struct : iBusAtomicOperation {
          i32 operateAtomically() override { return kStatusSuccess; }
       } operation;
       world.busOf(target)->runAtomicOperation(operation, nullptr);
    }},
   {"FlushAndClearStatus", tLevel::kInterrupt,
    [](tWorld& world, iDevice* target) {
       world.busOf(target)->flush(nullptr);
       world.busOf(target)->getAndClearStatus(world.spaceOf(target));
    }},
};

// Declared ahead because the types lean on each other: tKind holds a pointer to a member of
// Callbacks, and Callbacks takes tRow, which points to a tKind, as its parameter.
class Callbacks;

/// A kind of callback: how a row makes the module call it.
struct tKind {
   char const* name;
   tLevel level;
   // Runs in the test body and must wait until the callback has had its turn, since `called` and
   // `returned` are checked as soon as it comes back.
   void (Callbacks::*provoke)();
   bool hasChannel = false;
};

struct tRow {
   tKind const* kind;
   tCall const* call;
   bool onOwnDevice;
};

// GoogleTest finds this by its name and the namespace of tRow when it prints a parameter. Without
// it a failing row would show as raw bytes.
void PrintTo(tRow const& row, std::ostream* out)
{
   *out << row.kind->name << ' ' << row.call->name << (row.onOwnDevice ? " on its own device" : " on another");
}

class Callbacks : public tDetachedTest, public testing::WithParamInterface<tRow> {
protected:
   void SetUp() override
   {
      writeDmaBoardInf(machine);
      ownBoard = &nSim::pciBus().add<nSim::tDmaBoard>(kOwnAddress);
      ownBoard->requestLine(0).pace = nSim::kOnlyWhenFed;
      nSim::pciBus().add<nSim::tDmaBoard>(kOtherAddress);
      ASSERT_TRUE(machine.attach()) << nSim::takeConsole();

      world.own = deviceAt(kOwnAddress);
      world.other = deviceAt(kOtherAddress);
      // A fatal failure here skips the test body but not TearDown, which for that reason copes
      // with null devices and buses.
      ASSERT_TRUE(world.own && world.other);
      world.ownHandle = world.own->get(kDevHandle);
      world.otherHandle = world.other->get(kDevHandle);
      world.ownBus = busNewBusObject(world.ownHandle, nullptr);
      world.otherBus = busNewBusObject(world.otherHandle, nullptr);
      ASSERT_TRUE(world.ownBus && world.otherBus);
      for (iDevice* device : {world.own, world.other})
         (device == world.own ? world.ownSpace : world.otherSpace) =
            world.busOf(device)->createAddressSpace(kBusWindowConfig, 0, 0u, nullptr);

      bystanders = gBystander.specifications();
      tree().addObservers(tBystander::pointersTo(bystanders), nullptr);
   }

   void TearDown() override
   {
      if (iBusManager::getBusManager()) {
         tree().removeObservers(tBystander::pointersTo(bystanders), nullptr);
         for (iDevice* device : {world.own, world.other}) {
            // The device is null after RemoveAndDelete has succeeded, and the bus object may be
            // null after ReleaseHeldBusObject; in either case the pair is passed over.
            if (device && world.busOf(device)) {
               void* space = world.spaceOf(device);
               world.busOf(device)->destroyAddressSpace(space);
               busDeleteBusObject(world.busOf(device));
            }
         }
      }
      tDetachedTest::TearDown();
   }

   /// Runs the row's call once, from inside the callback.
   void callBack()
   {
      // A callback can come more than once: a DMA sample observer fires at several samples, and a
      // row's call may raise the observed event again. `called` is set before the call, so a
      // nested round returns at once instead of recursing.
      if (called) return;
      called = true;
      tRow const& row = GetParam();
      row.call->run(world, row.onOwnDevice ? world.own : world.other);
      returned = true;
   }

public:
   // Device observers, each heard for the own device alone.
   template <u32 kEvent>
   void observe()
   {
      tListener observer;
      observer.reaction = [this](iDevice* device, i32*) {
         // The filter keeps events that a row raises on the other device from counting as the
         // callback. Returning true gives consent where the event asks for it.
         if (device == world.own) callBack();
         return true;
      };
      tDevObserverSpecification specification = observer.on(kEvent);
      if (kEvent == kEvent32BitChanged) {
         specification.attributeIndex = kDevChassisNumber;
         specification.attributeKind = kEvent32BitChanged;
      }
      bool const heardOnInsertion = kEvent == kEventInserted || kEvent == kEventStarted;
      iDevice* const own = world.own;

      // Preparation, done before the observer is filed so that it hears none of it: a cancel needs
      // a query to cancel, a restore needs a suspended device.
      if (heardOnInsertion) tree().removeDeviceObject(own, nullptr);
      if (kEvent == kEventCancelStop) tree().queryDeviceObjectForStop(own, nullptr);
      if (kEvent == kEventCancelSuspend) tree().queryDeviceObjectForSuspend(own, 3, nullptr);
      if (kEvent == kEventRestored) tree().suspendDeviceObject(own, 3, nullptr);
      tree().addObserver(specification, nullptr);

      switch (kEvent) {
      case kEventRemoved:
      case kEventStopped: tree().removeDeviceObject(own, nullptr); break;
      case kEventInserted:
      case kEventStarted: tree().insertDeviceObject(own, nullptr, nullptr); break;
      case kEventConfirmStop: tree().queryDeviceObjectForStop(own, nullptr); break;
      case kEventCancelStop: tree().cancelDeviceStop(own, nullptr); break;
      case kEventConfirmSuspend: tree().queryDeviceObjectForSuspend(own, 3, nullptr); break;
      case kEventSuspended: tree().suspendDeviceObject(own, 3, nullptr); break;
      // One call serves both events, and the preparation tells them apart: restoring after a mere
      // query cancels the suspend, restoring after suspendDeviceObject brings the device back.
      case kEventCancelSuspend:
      case kEventRestored: tree().restoreDeviceObject(own, nullptr); break;
      default: own->set(kDevChassisNumber, 7, nullptr);
      }
      nSim::settle();
      tree().removeObserver(specification, nullptr);
   }

   void enumerate()
   {
      // The enumerator captures nothing and finds the running test through this static, so it must
      // be set before the enumerator is registered.
      sEnumerating = this;
      tBusEnumerator const enumerator = [](iDevice* bridge) {
         if (bridge->get(kDevBridgeNumber) == kEnumeratedBus) sEnumerating->callBack();
      };
      iBusManager::getBusManager()->registerBusEnumerator(kBusTypeSimulated, kBusTypeSimulated, enumerator, nullptr);
      iDevice* const bridge = tree().newDeviceObject();
      bridge->set(kDevBusType, kBusTypeSimulated, nullptr);
      bridge->set(kDevBridgeType, kBusTypeSimulated, nullptr);
      bridge->set(kDevBridgeNumber, kEnumeratedBus, nullptr);
      tree().insertDeviceObject(bridge, nullptr, nullptr);
      nSim::settle();
      iBusManager::getBusManager()->unregisterBusEnumerator(kBusTypeSimulated, kBusTypeSimulated, enumerator, nullptr);
   }

   template <bool kFromTheSecond>
   void resolve()
   {
      // Tells the test's own interrupt from a call made for some other reason, which gets 0u, not
      // claimed. It goes up before the board's line does; the other order could have the resolver
      // turn the interrupt away.
      bool raised = false;
      tResolver first{[&] {
         if (!raised) return 0u;
         raised = false;
         ownBoard->interrupt.set(false);
         if (!kFromTheSecond) callBack();
         return 1u;
      }};
      tResolver second{[&] { return callBack(), 0u; }};
      iBus* const bus = world.ownBus;
      void* interrupt = kFromTheSecond ? bus->reserveInterruptResources(0, 1, first, second, nullptr)
                                       : bus->reserveInterruptResources(0, 1, first, nullptr);
      raised = true;
      ownBoard->interrupt.set(true);
      nSim::settle();
      // Reads world.ownBus again instead of using `bus`, which ReleaseHeldBusObject may have
      // deleted in the meantime. The resolvers are locals, so the reservation must end before they
      // do.
      if (world.ownBus) world.ownBus->relinquishInterruptResources(interrupt, nullptr);
   }

   template <tDMAObserverKind kKind>
   void transfer()
   {
      struct tObserver final : iDMAErrorObserver,
                               iDMASampleTransferredObserver,
                               iDMAPauseObserver,
                               iDMATransferCompleteObserver {
         explicit tObserver(Callbacks& test) : owner{test} {}
         void observeDMAError(iDMAChannel&, i32) override { owner.callBack(); }
         void observeDMASampleTransferred(iDMAChannel&, u64) override { owner.callBack(); }
         void observeDMAPause(iDMAChannel&, u64) override { owner.callBack(); }
         void observeDMATransferComplete(iDMAChannel&) override { owner.callBack(); }
         Callbacks& owner;
      } observer{*this};

      // A reference, not a copy: RelinquishChannel and ReleaseHeldBusObject act on world.channel
      // from inside the callback, and the check after settle must see the result.
      iDMAChannel*& channel = world.channel;
      channel = world.ownBus->reserveDMAResources(0, 0, nullptr);
      ASSERT_TRUE(channel);
      tBuffer buffer{kBufferBytes};
      channel->set(kDMAAttrBytesPerSample, kBytesPerSample, nullptr);
      channel->set(kDMAAttrBufferDestination, buffer, nullptr);
      switch (kKind) {
      case kDMAObserveError: channel->addObserver(tDMAObserverSpecification::forErrors(observer), nullptr); break;
      case kDMAObserveSampleTransferred:
         // The interval is 256 / 4 / 4 = 16, so a full buffer of 64 samples passes several such
         // points and the first one makes the row's call.
         channel->addObserver(tDMAObserverSpecification::forEveryN(observer, kBufferBytes / kBytesPerSample / 4),
                              nullptr);
         break;
      case kDMAObservePause:
         // The pair is high and low half, so this is sample 32, the middle of the 64.
         channel->set(kDMAAttrPauseAtSample, u64{0, kBufferBytes / kBytesPerSample / 2}, nullptr);
         channel->addObserver(tDMAObserverSpecification::forPauses(observer), nullptr);
         break;
      default: channel->addObserver(tDMAObserverSpecification::forCompletion(observer), nullptr);
      }
      // Comes after the observer is added, as a channel refuses observer changes while a transfer
      // is in progress.
      channel->control(kDMAStart, nullptr);
      if (kKind == kDMAObserveError) ownBoard->channel(0).injectError(kChipError);
      // Exactly one buffer full, enough to reach the sample points, the pause at 32 and, for the
      // completion observer, the end.
      ownBoard->feed(0, kBufferBytes);
      nSim::settle();
      if (channel) {
         channel->control(kDMAStop, nullptr);
         nSim::settle();
         if (world.ownBus) world.ownBus->relinquishDMAResources(channel, nullptr);
      }
   }

   void notify()
   {
      struct tObserver final : iTimedNotifierObserver {
         explicit tObserver(Callbacks& test) : owner{test} {}
         void observe(tTimedNotifier*) override { owner.callBack(); }
         Callbacks& owner;
      } observer{*this};
      tTimedNotifier notifier{&observer, 0, {0, 1}, kTimerMilliseconds, 1};
      nSim::sleepFor(std::chrono::milliseconds{10});
      nSim::settle();
   }

   void listen()
   {
      struct tListener final : iLibSocketListener {
         explicit tListener(Callbacks& test) : owner{test} {}
         // The comma runs the row's call first and then yields null, so the library gets no socket
         // and the listener has none to manage.
         iLibSocket* createSocket(void*, u32, i32*) override { return owner.callBack(), nullptr; }
         void destroySocket(iLibSocket*& socket, i32*) override { socket = nullptr; }
         Callbacks& owner;
      } listener{*this};

      std::filesystem::path const path = machine.pathOf("kelda/system/emptyLibrary.out");
      create_directories(path.parent_path());
      create_symlink(QVZOR_BUILD_FOLDER "/tests/modules/emptyLibrary.out", path);
      tLibParamLoad const parameter{"zorktp://localhost/emptyLibrary", 0};
      iLib* const library = iLib_load(&parameter, nullptr);
      ASSERT_TRUE(library);
      u32 const handle = iLibSocketListener::registerSocketListener(&listener, "callbacks", nullptr);
      // The name has to match the one registered above; it is what leads the library to the
      // listener.
      library->createSocketByName("callbacks", nullptr, 0, nullptr);
      iLibSocketListener::unregisterSocketListener(handle, nullptr);
      iLib_unload(library, nullptr);
   }

protected:
   static constexpr u32 kEnumeratedBus = 7;
   static constexpr std::uint32_t kChipError = 0x8403;
   static inline Callbacks* sEnumerating = nullptr;

   nSim::tDmaBoard* ownBoard = nullptr;
   tWorld world;
   std::vector<tDevObserverSpecification> bystanders;
   bool called = false;
   bool returned = false;
};

constexpr tKind kKinds[] = {
   {"Removed", tLevel::kTask, &Callbacks::observe<kEventRemoved>},
   {"Inserted", tLevel::kTask, &Callbacks::observe<kEventInserted>},
   {"Started", tLevel::kTask, &Callbacks::observe<kEventStarted>},
   {"ConfirmStop", tLevel::kTask, &Callbacks::observe<kEventConfirmStop>},
   {"Stopped", tLevel::kTask, &Callbacks::observe<kEventStopped>},
   {"CancelStop", tLevel::kTask, &Callbacks::observe<kEventCancelStop>},
   {"ConfirmSuspend", tLevel::kTask, &Callbacks::observe<kEventConfirmSuspend>},
   {"Suspended", tLevel::kTask, &Callbacks::observe<kEventSuspended>},
   {"CancelSuspend", tLevel::kTask, &Callbacks::observe<kEventCancelSuspend>},
   {"Restored", tLevel::kTask, &Callbacks::observe<kEventRestored>},
   {"AttributeChanged", tLevel::kTask, &Callbacks::observe<kEvent32BitChanged>},
   {"Enumerator", tLevel::kTask, &Callbacks::enumerate},
   {"FirstResolver", tLevel::kInterrupt, &Callbacks::resolve<false>},
   {"SecondResolver", tLevel::kTask, &Callbacks::resolve<true>},
   {"DMAError", tLevel::kTask, &Callbacks::transfer<kDMAObserveError>, true},
   {"DMASample", tLevel::kTask, &Callbacks::transfer<kDMAObserveSampleTransferred>, true},
   {"DMAPause", tLevel::kTask, &Callbacks::transfer<kDMAObservePause>, true},
   {"DMACompletion", tLevel::kTask, &Callbacks::transfer<kDMAObserveTransferComplete>, true},
   {"TimedNotifier", tLevel::kTask, &Callbacks::notify},
   {"SocketListener", tLevel::kTask, &Callbacks::listen},
};

// Crosses both tables by level. A task kind without a channel gets 14 calls on two devices, 28
// rows; a DMA kind adds its two channel calls on the own device, 30; FirstResolver gets 5 calls
// twice, 10. That makes 15 * 28 + 4 * 30 + 10 = 550.
std::vector<tRow> allRows()
{
   std::vector<tRow> rows;
   for (tKind const& kind : kKinds) {
      for (tCall const& call : kCalls) {
         if (call.level != kind.level || (call.needsChannel && !kind.hasChannel)) continue;
         for (bool const onOwnDevice : {true, false}) {
            if (call.needsChannel && !onOwnDevice) continue;
            rows.push_back({&kind, &call, onOwnDevice});
         }
      }
   }
   return rows;
}

TEST_P(Callbacks, CallTheModuleBackAndReturn)
{
   // Simulated time jumps while every task waits, so a wait that polls for what never comes reaches this soon.
   static bool sEnded;
   // Static, as the timer's function captures nothing; it keeps the true of the row before, so it
   // is cleared first.
   sEnded = false;
   nSim::interruptAfter(kPatience, [] {
      if (sEnded) return;
      std::fputs("the row has not ended after an hour of simulated time\n", stderr);
      // A row that hangs cannot be failed from within, so the whole process ends.
      std::abort();
   });
   (this->*GetParam().kind->provoke)();
   EXPECT_TRUE(called) << "the callback never ran";
   EXPECT_TRUE(returned) << "its call never returned";
   sEnded = true;
}

// The names must be unique and hold letters, digits and underscores alone, as GoogleTest requires;
// the last part tells apart two rows of the same kind and call. An example is Removed_Search_Own.
INSTANTIATE_TEST_SUITE_P(, Callbacks, testing::ValuesIn(allRows()), [](testing::TestParamInfo<tRow> const& row) {
   return std::string{row.param.kind->name} + "_" + row.param.call->name + (row.param.onOwnDevice ? "_Own" : "_Other");
});

} // namespace
