// Bus objects on a PCI board: real windows, and a real interrupt line.
#include "bus/object/pibo.h"
#include "bus/tAtomicCall.h"
#include "hardware/tPciBus.h"
#include "os/tBackgroundTask.h"
#include "support/statusOf.h"
#include "support/tModuleTest.h"
#include "support/tSimulatedDevice.h"

#include <qvzor/core/tBusShell.h>
#include <qvzor/dma.h>

#include <gmock/gmock.h>
#include <vx/interrupts.h>

#include <cstring>

using namespace nBusOperation;
using namespace std::chrono_literals;

namespace {

constexpr tBusTransferMode kMode = kBusTransferPlain;

// Lets a test give a resolver as a function. It claims the interrupt whatever the function does,
// so quieting the board is left to the function.
struct tResolver : iBusInterruptResolver {
   explicit tResolver(std::function<void()> work) : body{std::move(work)} {}

   tBusInterruptStatusCode resolveThisInterrupt() override
   {
      body();
      return kBusInterruptClaimed;
   }

   std::function<void()> body;
};

/// Register 0 is a plain window and register 1 a range of ports. Register 2 holds an index register and, behind one
/// data register, the cells that it selects; the board interrupts whenever cell 1 is selected.
class Board : public tModuleTest, nSim::iRegisters {
protected:
   static constexpr u32 kIndex = 0, kData = 4;

   // Register 2 is backed by this object, so accesses to it come to read() and write() below,
   // while the other two keep plain bytes that windowBytes() shows.
   void buildMachine() override
   {
      board = &nSim::pciBus().add({0, 3, 0}, {.interruptLine = 11});
      board->addMemoryWindow(0, 0x1000);
      board->addIoWindow(1, 0x100);
      board->addMemoryWindow(2, 0x1000, this);
   }

   iDevice* findDevice()
   {
      for (iDevice* each :
           iDeviceTree::getDeviceTree()->findDeviceObjects(iDeviceTree::kFindDescendants, nullptr, nullptr, nullptr))
         if (each->get(kDevSocketNumber) == 3) return each;
      return nullptr;
   }

   iBus* open() { return findDevice()->newBusObject(nullptr); }

   // The line stays up until something lowers it, so the resolver in use has to do so, as
   // acknowledge does.
   void interrupt()
   {
      board->interrupt.set(true);
      nSim::settle();
   }

   nSim::tPciFunction* board;
   std::uint32_t index = 0;
   std::uint32_t cells[3] = {};
   tResolver acknowledge{[this] { board->interrupt.set(false); }};

private:
   std::uint32_t read(std::uint32_t offset, unsigned) override { return offset == kIndex ? index : cells[index]; }

   // Selecting cell 1 raises the line and selecting another cell lowers it, so a handler can quiet
   // the board by moving the index. The index has to stay below 3, the number of cells.
   void write(std::uint32_t offset, unsigned, std::uint32_t value) override
   {
      (offset == kIndex ? index : cells[index]) = value;
      if (offset == kIndex) board->interrupt.set(value == 1);
   }
};

TEST_F(Board, ReachesMemoryPortsAndConfigurationSpace)
{
   iBus* const bus = open();
   std::memcpy(&board->windowBytes(0)[0x10], "\x78\x56\x34\x12", 4);
   // The space starts at 0x10, where the four bytes lie, least significant first. Through the null
   // space the same window is read from its start, so 0x12 gives the upper two bytes, 0x1234.
   void* const memory = bus->createAddressSpace(kBusWindowMemory, 1, 0x10, nullptr);
   EXPECT_EQ(bus->read32(memory, 0, kMode), 0x12345678u);
   EXPECT_EQ(bus->get(kBusAttributeSpaceSize, kBusWindowDefault, uptr(memory), nullptr).value(), 0xFF0u);
   EXPECT_EQ(bus->read16(nullptr, 0x12, kMode), 0x1234);
   EXPECT_EQ(bus->read64(memory, 0, kMode).value(), 0u);
   EXPECT_EQ(bus->getAndClearStatus(memory), kStatusNotSupported);

   bus->write8(bus->createAddressSpace(kBusWindowIO, 1, 4, nullptr), 1, 0x5A, kMode);
   EXPECT_EQ(board->windowBytes(1)[5], std::byte{0x5A});

   void* const config = bus->createAddressSpace(kBusWindowConfig, 1, 0, nullptr);
   // The first word holds the vendor in its low half and the device in its high half, here 0x1234
   // and 0x5678 from the default identity.
   EXPECT_EQ(bus->read32(config, 0, kMode), 0x56781234u);
   // Four bytes from 0xFE would end at 0x102, beyond the 256 bytes of configuration space.
   EXPECT_EQ(bus->read32(config, 0xFE, kMode), 0u);
   EXPECT_EQ(bus->getAndClearStatus(config), kStatusBadOffset);
   EXPECT_EQ(bus->getAndClearStatus(config), 0);
}

TEST_F(Board, NoHandlerComesBetweenAnIndexItsDataAndTheCopy)
{
   underSeeds(4, [&] {
      iBus* const bus = open();
      // Register 2 is the second memory window, since register 1 holds ports and is not counted.
      void* const space = bus->createAddressSpace(kBusWindowMemory, 2, 0, nullptr);
      u32 copy = cells[1] = 0;
      int handled = 0;
      // Runs once index 1 has raised the line. Moving the index to 2 quiets the board and spoils
      // the selection: had the handler come before the data was written, the value would have
      // landed in cell 2, and had it come before the copy, copy would differ from cells[1].
      tResolver movesIndex{[&] {
         ++handled;
         EXPECT_EQ(copy, cells[1]);
         bus->write(kWidth32 | kIndex32, space, kData, 0xDEAD, kIndex, 2, nullptr);
      }};
      void* handle = bus->reserveInterruptResources(0, 1, movesIndex, nullptr);

      for (u32 value = 1; value <= 8; ++value) {
         // Writes 1 to the index register, value to the data register and value to copy, as one
         // step with regard to the handler.
         bus->write(kWidth32 | kIndex32, space, kData, value, kIndex, 1, &copy);
         nSim::settle();
         EXPECT_EQ(cells[1], value);
      }
      EXPECT_EQ(handled, 8);
      // movesIndex lives on this round's stack and must not be called after the round.
      bus->relinquishInterruptResources(handle, nullptr);
   });
}

TEST_F(Board, RefusesLinesThatItLacksAndHandlesThatItDoesNotKnow)
{
   iBus* const bus = open();
   iBus* const without = tSimulatedDevice{}.insert()->newBusObject(nullptr);
   iBus* const twoLines = tSimulatedDevice{.interrupts = {3, 4}}.insert()->newBusObject(nullptr);
   // Lines count from 1 and the board has one, so 0 and 2 are both out of range.
   EXPECT_EQ(STATUS_OF(bus->reserveInterruptResources(0, 0, acknowledge, status)), kStatusInvalidValue);
   EXPECT_EQ(STATUS_OF(bus->reserveInterruptResources(0, 2, acknowledge, status)), kStatusInvalidValue);
   EXPECT_EQ(STATUS_OF(without->reserveInterruptResources(0, 1, acknowledge, status)), kStatusNotPresent);

   void* handle = twoLines->reserveInterruptResources(0, 2, acknowledge, nullptr);
   void* stale = handle;
   // A bus object with no interrupts and one that did not hand the handle out answer with
   // different warnings, and both leave the handle set.
   EXPECT_EQ(STATUS_OF(without->relinquishInterruptResources(handle, status)), kWarningNoResources);
   EXPECT_EQ(STATUS_OF(bus->relinquishInterruptResources(handle, status)), kWarningInvalidObject);
   ASSERT_NE(handle, nullptr);

   // A negative status on entry does not keep the handle from being given back.
   i32 failed = kStatusInvalidParameter;
   twoLines->relinquishInterruptResources(handle, &failed);
   EXPECT_EQ(handle, nullptr);
   EXPECT_EQ(STATUS_OF(twoLines->relinquishInterruptResources(handle, status)), 0);
   EXPECT_EQ(STATUS_OF(twoLines->relinquishInterruptResources(stale, status)), kWarningInvalidObject);
}

TEST_F(Board, CallsPlainFunctionsWithTheirOwnContexts)
{
   iBus* const bus = open();
   auto const call = [](void* context) { return static_cast<tResolver*>(context)->resolveThisInterrupt(); };
   std::vector<bool> atInterruptLevel;
   tResolver second{[&] { atInterruptLevel.push_back(nVx::intContext()); }};

   // The fixture is not a tResolver and call could not work on it; it serves as a context here
   // because these reservations are refused.
   EXPECT_EQ(STATUS_OF(iBus_reserveInterruptResources(bus, 0, 1, nullptr, this, nullptr, nullptr, status)),
             kStatusInvalidObject);
   EXPECT_EQ(STATUS_OF(iBus_reserveInterruptResources(bus, 0, 1, call, nullptr, nullptr, nullptr, status)),
             kStatusInvalidObject);
   EXPECT_EQ(STATUS_OF(iBus_reserveInterruptResources(bus, 0, 1, call, this, call, nullptr, status)),
             kStatusInvalidParameter);
   EXPECT_EQ(STATUS_OF(iBus_reserveInterruptResources(bus, 0, 2, call, this, call, this, status)), kStatusInvalidValue);

   void* handle = iBus_reserveInterruptResources(bus, 0, 1, call, &acknowledge, call, &second, nullptr);
   // acknowledge runs first and lowers the line; second then runs once, as a task rather than at
   // interrupt level.
   interrupt();
   EXPECT_THAT(atInterruptLevel, testing::ElementsAre(false));
   iBus_relinquishInterruptResources(bus, handle, nullptr);
   EXPECT_EQ(handle, nullptr);
}

TEST_F(Board, RelinquishWaitsForASecondResolverThatNeedsItsLocks)
{
   iBus* const bus = open();
   bool finished = false;
   tResolver second{[&] {
      // Long enough for interrupt() to return while this resolver is under way. The calls after it
      // take locks of the bus object, so relinquishInterruptResources() must not hold those while
      // it waits, or neither would get on.
      nSim::sleepFor(10ms);
      bus->reserveWindowResources(kBusWindowMemory, 1, 0, 0, nullptr);
      finished = bus->createAddressSpace(kBusWindowMemory, 1, 0, nullptr) != nullptr;
   }};
   void* handle = bus->reserveInterruptResources(0, 1, acknowledge, second, nullptr);
   interrupt();
   ASSERT_FALSE(finished);

   bus->relinquishInterruptResources(handle, nullptr);
   EXPECT_TRUE(finished);
}

TEST_F(Board, DemotionEndsItsInterruptsAndRefusesTheirAtomicOperations)
{
   iBus* bus = open();
   i32 result = 0;
   tResolver second{[&] {
      // Keeps this resolver at work until the unplug has begun, so that its atomic operation is
      // refused.
      nSim::sleepFor(10ms);
      tAtomicCall operation{[] { return -1; }};
      bus->runAtomicOperation(operation, &result);
   }};
   void* handle = bus->reserveInterruptResources(0, 1, acknowledge, second, nullptr);
   interrupt();

   unplug(findDevice());
   EXPECT_EQ(result, kStatusDefunct);
   EXPECT_THAT(nSim::taskNames(), testing::IsEmpty());
   EXPECT_EQ(STATUS_OF(bus->relinquishInterruptResources(handle, status)), 0);
   EXPECT_EQ(handle, nullptr);
   busDeleteBusObject(bus);
}

TEST_F(Board, UnloadTakesBackWhateverADriverStillHolds)
{
   iBus* const bus = open();
   open();
   tSSVector<tDevAddress> ranges;
   ranges.push_back({.windowOccurrence = 2, .offset = 0, .byteCount = 0x100});

   // Shared by the four requests below; a 0 at the end shows that they succeeded and that the
   // unload has something to take back.
   tStatus status;
   bus->createAddressSpace(kBusWindowMemory, 1, 0, status);
   bus->reserveWindowResources(kBusWindowMemory, 1, 0, 0, status);
   bus->reserveInterruptResources(0, 1, acknowledge, acknowledge, status);
   tBusShell::from(bus)->mapMemory(0, 1, ranges, status);
   EXPECT_EQ(status.code(), 0);
}

using BusOutOfMemory = tModuleTest;

TEST_F(BusOutOfMemory, FailsCleanlyAtEveryStepFromTheFactoryToTheDemotion)
{
   underAllocationFailures([](tAllocationFault& fault) {
      iDevice* const device = tSimulatedDevice{
         .busType = kBusTypeUSB,
         .variant = kBusVariantSimulated,
         .memory = {0x1000},
         .interrupts = {3},
         .dmaChannels = {0}}.insert();
      tSSVector<tDevAddress> ranges;
      ranges.push_back({.windowOccurrence = 2, .offset = 0, .byteCount = 0x100});
      auto const ignore = [](void*) { return kBusInterruptNotMine; };

      iBus* bus = nullptr;
      tStatus status;
      // Allocations may fail inside during(), but not while the device and the ranges are built.
      fault.during([&] {
         bus = device->newBusObject(status);
         if (!bus) return;

         bus->createAddressSpace(kBusWindowMemory, 1, 0, status);
         bus->get(kBusAttributeWindowProcessAddress, kBusWindowMemory, 1, status);
         tBusShell::from(bus)->mapMemory(1, 0, ranges, status);
         iBus_reserveInterruptResources(bus, 0, 1, ignore, device, ignore, device, status);
      });
      // An error has to come from a fault that struck; without an error, the bus object must
      // exist.
      EXPECT_TRUE(status.code() == 0 ? bus != nullptr : fault.struck()) << status.code();
      EXPECT_THAT(status.code(), testing::AnyOf(0, kStatusMemoryFull, kStatusNoDefaultSpace));
      if (!bus) return;

      // Taken outside during(), so that the demotion has a channel in use to deal with even when
      // its own allocations fail.
      iDMAChannel* const channel = bus->reserveDMAResources(nullptr);
      ASSERT_NE(channel, nullptr);
      u32 const handle = device->get(kDevHandle);
      fault.during([&] { _demoteBusObject(handle); });

      i32 result = 0;
      channel->control(kDMAStart, &result);
      EXPECT_EQ(result, kStatusDefunct);
      busDeleteBusObject(bus);
   });
}

} // namespace
