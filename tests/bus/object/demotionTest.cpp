/*
 * Takes a device away while a driver still holds its bus object, and checks what the driver's
 * pointers do afterwards. unplug() demotes the bus object: operations through it then end with
 * kStatusDefunct, while spaces, windows and channels can still be handed back. The object stays in
 * place until the last busDeleteBusObject(). Tests that need to see what reaches the flavour use
 * the scripted bus and its events; the last two run the driver in background tasks, so that calls
 * and demotion overlap.
 */
#include "bus/object/pibo.h"
#include "bus/object/tScriptedBusTest.h"
#include "os/tBackgroundTask.h"

using namespace std::chrono_literals;

namespace {

using Demotion = tScriptedBusTest;

tSSVector<tDevAddress> wholeWindow(u32 occurrence)
{
   tSSVector<tDevAddress> ranges;
   ranges.push_back({.windowOccurrence = occurrence, .offset = 0, .byteCount = 0x1000});
   return ranges;
}

TEST_F(Demotion, LeavesEveryPointerOfTheDriverSafeUntilTheLastRelease)
{
   for (tDevEnumeratedAttributes type : {kBusTypeSimulated, kBusTypeUSB, kBusTypeVXI}) {
      device =
         tSimulatedDevice{.busType = type, .variant = kBusVariantSimulated, .memory = {0x1000}, .dmaChannels = {0, 1}}
            .insert();
      iBus* bus = device->newBusObject(&status);
      // The same device yields a second reference, so two deletions are needed: after the first,
      // the channel must still answer.
      iBus* again = device->newBusObject(&status);
      void* space = bus->createAddressSpace(kBusWindowMemory, 1, 0, &status);
      u64* window = bus->reserveWindowResources(kBusWindowMemory, 1, 0, 0, &status);
      iDMAChannel* channel = bus->reserveDMAResources(&status);
      iDMAChannel* const channelCopy = channel;
      // Copied now, to compare with *window after the demotion, when the driver may still read it.
      u64 const address = *window;
      bus->get(kBusAttributeWindowProcessAddress, kBusWindowMemory, 1, &status);
      bus->write32(space, 0x20, 7, kMode);
      ASSERT_EQ(status, 0);

      u32 const handle = device->get(kDevHandle);
      unplug(device);
      // unplug() has demoted the object already; a second demotion must change nothing.
      _demoteBusObject(handle);

      // 7 was written there; a read now gives 0 and leaves the reason in the status of the space.
      EXPECT_EQ(bus->read32(space, 0x20, kMode), 0u);
      EXPECT_EQ(bus->getAndClearStatus(space), kStatusDefunct);
      EXPECT_EQ(bus->get(kBusAttributeBusType, 0, &status), kCodeUnknown);
      EXPECT_EQ(takeStatus(), kStatusDefunct);
      EXPECT_EQ(window->value(), address.value());

      bus->destroyAddressSpace(space);
      bus->relinquishWindowResources(window, &status);
      bus->relinquishDMAResources(channel, &status);
      EXPECT_TRUE(!space && !window && !channel && status == 0);

      busDeleteBusObject(again);
      channelCopy->control(kDMAStart, &status);
      EXPECT_EQ(takeStatus(), kStatusDefunct);
      busDeleteBusObject(bus);
      EXPECT_EQ(sBusManager->_findBusObject(handle), nullptr);
   }
}

TEST_F(Demotion, MakesEveryOtherOperationFail)
{
   tBusShell& bus = *tBusShell::from(open());
   tBusMemoryReference* reference = bus.mapMemory(0, 1, wholeWindow(1), nullptr);
   unplug(device);
   // Uses up the events of the demotion itself, so the empty list at the end proves that none of
   // the calls reached the flavour.
   EXPECT_EVENTS("flush", "deactivate");

   u32 size = 0;
   u32 pieces = 0;
   tAtomicCall operation{[] { return -1; }};
   for (auto const& call : std::initializer_list<std::function<void(i32*)>>{
           [&](i32* s) { bus.flush(s); },
           [&](i32* s) { bus.get(0, nullptr, size, s); },
           [&](i32* s) { bus.get(kBusAttributeDeviceHandle, s); },
           [&](i32* s) { bus.get(kBusAttributeSpaceSize, kBusWindowDefault, 0, s); },
           [&](i32* s) { bus.readAndWrite(nullptr, s); },
           [&](i32* s) { bus.runAtomicOperation(operation, s); },
           [&](i32* s) { bus.createAddressSpace(kBusWindowMemory, 1, 0, s); },
           [&](i32* s) { bus.reserveWindowResources(kBusWindowMemory, 1, 0, 0, s); },
           [&](i32* s) { bus.reserveInterruptResources(0, 1, nullptr, nullptr, nullptr, nullptr, s); },
           [&](i32* s) { bus.reserveDMAResources(s); },
           [&](i32* s) { bus._set(kBusKeyParameters, 0, nullptr, s); },
           [&](i32* s) { bus.unmapMemory(reference, s); },
           [&](i32* s) {
              // pieces starts at 1 so that a call which left it alone would be noticed, under
              // either status on entry.
              bus.translateAddress(reference, 0, 4, pieces = 1, nullptr, s);
              EXPECT_EQ(pieces, 0u) << "a count of pieces that nobody wrote";
           },
        }) {
      // A warning on entry gives way to kStatusDefunct, but an earlier error is kept.
      for (auto [entry, expected] :
           {std::pair{kWarningUnknownAttribute, kStatusDefunct}, {kStatusInvalidParameter, kStatusInvalidParameter}}) {
         call(&(status = entry));
         EXPECT_EQ(status, expected);
      }
   }
   EXPECT_NE(reference, nullptr);
   EXPECT_EVENTS();
}

TEST_F(Demotion, TurnsEachHeldChannelIntoAShellOnceAndDestroysTheRest)
{
   for (auto combining : {tScript::tCombining::kAsNewChannel, tScript::tCombining::kAsFirst}) {
      gScript.combining = combining;
      iBus* bus = open({.busType = kScriptedBus, .dmaChannels = {0, 1, 2, 3}});
      iDMAChannel* const combined = bus->reserveDMAResources(1, 1, 0, 0, 0, &status);
      iDMAChannel* const single = bus->reserveDMAResources(&status);
      iDMAChannel* returned = bus->reserveDMAResources(&status);
      bus->relinquishDMAResources(returned, &status);
      // Drops the events up to here, among them those of the channel already returned, so the
      // counts below cover the demotion alone.
      gScript.takeEvents();

      unplug(device);
      EXPECT_EQ(gScript.liveChannels, 0);
      // A combined channel and its parts must not be released twice, whether combining made a new
      // channel or reused the first; a second release would make a count of 2.
      for (char const* event : {"release 00", "release 11", "release 22"})
         EXPECT_EQ(std::ranges::count(gScript.events, event), 1) << event;
      for (iDMAChannel* channel : {combined, single}) {
         channel->control(kDMAStart, &status);
         EXPECT_EQ(takeStatus(), kStatusDefunct);
      }
      busDeleteBusObject(bus);
   }
}

TEST_F(Demotion, StopsAnotherBusObjectFromCopyingThroughADeadReference)
{
   tBusShell& living = *tBusShell::from(open());
   tBusMemoryReference* const destination = living.mapMemory(0, 1, wholeWindow(1), &status);
   for (tDevEnumeratedAttributes type : {kScriptedBus, kBusTypeUSB}) {
      iBus* bus = open({.busType = type, .variant = kBusVariant1394});
      tBusMemoryReference* const source = tBusShell::from(bus)->mapMemory(0, 1, wholeWindow(1), &status);
      // open() made the newest device the current one, so this unplugs the owner of source and
      // leaves living and its destination alone.
      unplug(device);

      u32 const chunks[] = {4, 0};
      living.copyMemory(source, 0, destination, 0, chunks, 1, &status);
      EXPECT_EQ(takeStatus(), kStatusDefunct);
      busDeleteBusObject(bus);
   }
}

TEST_F(Demotion, OfAWrapperWaitsForACallInFlightHoweverLongAndWhateverItLocks)
{
   iBus* bus = open({.busType = kBusTypeUSB});
   tAtomicCall slow{[&] {
      // Keeps the call under way for 8 s. Making and deleting a bus object afterwards needs the
      // bus manager, so the demotion must not hold its locks while it waits.
      nSim::sleepFor(8s);
      iBus* root = busNewBusObject(0);
      busDeleteBusObject(root);
      gScript.events.push_back("left");
      return 0;
   }};
   nSim::tBackgroundTask caller{[&] { bus->runAtomicOperation(slow, nullptr); }};
   nSim::tBackgroundTask latecomer{[&] {
      nSim::sleepFor(1s);
      bus->read8(nullptr, 0, kMode);
      gScript.events.push_back(std::to_string(bus->getAndClearStatus(nullptr)));
   }};
   // Lets caller enter its operation before the unplug.
   nSim::sleepFor(1ms);

   unplug(device);
   // The latecomer is turned away after 1 s while the demotion waits; the caller leaves after 8 s,
   // and the flavour is flushed and deactivated after that.
   EXPECT_EVENTS(std::to_string(kStatusDefunct), "left", "flush", "deactivate");
   busDeleteBusObject(bus);
}

TEST_F(Demotion, OfAWrapperIsSafeAgainstADriverThatKeepsCalling)
{
   underSeeds(12, [&] {
      device =
         tSimulatedDevice{
            .busType = kBusTypeUSB, .variant = kBusVariantSimulated, .memory = {0x1000}, .dmaChannels = {0}}
            .insert();
      iBus* bus = device->newBusObject(nullptr);
      nSim::tBackgroundTask driver{[&] {
         for (i32 result = 0; result != kStatusDefunct; nSim::sleepFor(1us)) {
            // Cleared for each round, since an error carried over would keep the reservations from
            // being tried.
            result = 0;
            u64* window = bus->reserveWindowResources(kBusWindowMemory, 1, 0, 0, &result);
            iDMAChannel* channel = bus->reserveDMAResources(&result);
            bus->write(nBusOperation::kWidth32, nullptr, 0, 1, 0, 0, nullptr);
            bus->relinquishDMAResources(channel, &result);
            bus->relinquishWindowResources(window, &result);
            ASSERT_THAT(result, testing::AnyOf(0, kStatusNotPresent, kStatusDefunct));
         }
         // The driver deletes the object itself once it has seen kStatusDefunct, so no call of its
         // own follows the deletion.
         busDeleteBusObject(bus);
      }};
      nSim::sleepFor(5us);
      unplug(device);
   });
}

} // namespace
